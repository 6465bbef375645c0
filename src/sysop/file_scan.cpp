#include "sysop/file_scan.h"

#include "records/game_reader.h"

#include <memory>

namespace vantrellis {

ScanFacts scan(ByteSource& source, ScanVisitor& visitor, const ScanStart& start)
{
    ScanFacts f;
    const auto game = std::make_unique_for_overwrite<GameReader>();
    game->start(source, start.at);
    WrittenReader written(f, visitor, start.at, start.written_records);
    std::size_t game_index = start.game_records;
    // Past the game's 0x1A the reader still reads blocks, for the records
    // as written.
    while (game->pull()) {
        written.take(game->block(), game->block_count(), game->block_at(), game->block_plain());
        while (const unsigned char* record = game->next_record())
            visitor.game_record(game_index++, record);
        if (game->stop() == GameReader::Stop::end_mark)
            written.mark_at(game->mark_at());
    }
    written.finish();

    f.size = game->offset();
    f.records = game_index;
    f.tail.assign(reinterpret_cast<const char*>(game->front()), game->held());
    if (game->stop() == GameReader::Stop::end_mark) {
        f.marked = true;
        f.mark_at = game->mark_at();
        f.after_mark = f.size - f.mark_at - 1;
    }
    f.end = game->end(f.tail.size(), f.size).end;
    return f;
}

void scan_game_records(ByteSource& source, ScanVisitor& visitor)
{
    const auto game = std::make_unique_for_overwrite<GameReader>();
    game->start(source);
    std::size_t index = 0;
    // The game stops pulling at its 0x1A: nothing past it is a record.
    while (!game->done() && game->pull())
        while (const unsigned char* record = game->next_record())
            visitor.game_record(index++, record);
}

}  // namespace vantrellis
