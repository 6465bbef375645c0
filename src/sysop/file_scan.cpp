#include "sysop/file_scan.h"

#include "files/refusal.h"
#include "records/game_reader.h"

#include <memory>

namespace vantrellis {
namespace {

// Each block as read goes to the reading of the records as written, with
// the game's 0x1A once the game has met it.
class ToWritten final : public BlockHook {
public:
    explicit ToWritten(WrittenReader& written) : written_(written) {}
    void block_read(const ReadBlock& b) override
    {
        written_.take(b.bytes, b.count, b.at, b.plain);
        if (b.marked)
            written_.mark_at(b.mark_at);
        // Plain from the file's start on, block after block.
        if (b.plain && b.at == plain_to_)
            plain_to_ = b.at + b.count;
    }
    std::uint64_t plain_to() const { return plain_to_; }

private:
    WrittenReader& written_;
    std::uint64_t plain_to_ = 0;
};

}  // namespace

ScanFacts scan(ByteSource& source, ScanVisitor& visitor, const ScanStart& start)
{
    ScanFacts f;
    WrittenReader written(f, visitor, start.at, start.written_records);
    ToWritten hook(written);
    const auto game = std::make_unique_for_overwrite<GameReader>();
    game->start(source, start.at, &hook);
    std::size_t game_index = start.game_records;
    while (const unsigned char* record = game->next())
        visitor.game_record(game_index++, record);
    // What lies past a failed read is unknown: no judgement of the file,
    // and no new file, is made without it.
    if (game->stop() == GameReader::Stop::read_failed)
        throw Refusal{"cannot read", source.shown(), game->read_error()};
    written.finish();

    f.size = game->offset();
    f.plain_to = hook.plain_to();
    f.records = game_index;
    f.tail = game->rest();
    if (game->stop() == GameReader::Stop::end_mark) {
        f.marked = true;
        f.mark_at = game->mark_at();
        f.after_mark = f.size - f.mark_at - 1;
    }
    f.end = game->end(f.tail.size(), f.size).end;
    return f;
}

void scan_game_records(ByteSource& source, ScanVisitor& visitor, std::uint64_t plain_to)
{
    const auto game = std::make_unique_for_overwrite<GameReader>();
    // No hook: the reading ends at the game's 0x1A, past which no record is.
    game->start(source, 0, nullptr, plain_to);
    std::size_t index = 0;
    while (const unsigned char* record = game->next())
        visitor.game_record(index++, record);
    if (game->stop() == GameReader::Stop::read_failed)
        throw Refusal{"cannot read", source.shown(), game->read_error()};
}

}  // namespace vantrellis
