/*
 * Builds the bytes of a removal or a repair in one scan: a visitor gets the records as written and
 * puts those that stay into the sink as they come, so the output is never gathered here. A removal
 * passes raw bytes through, while a repair may encode a record anew. Each visitor fills the result
 * by reference during the scan, and the scan's facts join it afterwards.
 */
#include "sysop/file_rewrite.h"

#include "records/store_rule.h"
#include "records/text_codec.h"

#include <algorithm>
#include <cstring>

namespace vantrellis {
namespace {

// The fields the storing rule set to zero.
unsigned cleared_fields(const person& before, const person& after)
{
    unsigned cleared = 0;
    const auto differs = [&](const char* a, const char* b, std::size_t size, Field which) {
        if (std::memcmp(a, b, size) != 0)
            cleared |= which;
    };
    // The repair has already dropped records with an unstorable name, so a difference in this
    // array lies after the name's NUL.
    differs(before.name, after.name, sizeof before.name, field_name_rest);
    differs(&before.sex, &after.sex, 1, field_sex);
    differs(before.phone, after.phone, sizeof before.phone, field_phone);
    differs(before.answ, after.answ, sizeof before.answ, field_answ);
    differs(before.ans1, after.ans1, sizeof before.ans1, field_ans1);
    differs(before.ans2, after.ans2, sizeof before.ans2, field_ans2);
    differs(before.ans3, after.ans3, sizeof before.ans3, field_ans3);
    differs(reinterpret_cast<const char*>(before.age), reinterpret_cast<const char*>(after.age),
            sizeof before.age, field_age);
    return cleared;
}

class Remover final : public ScanVisitor {
public:
    Remover(const std::string& name, Sink& out, bool with_rest, Listed<std::size_t>& removed)
        : name_(name), out_(out), with_rest_(with_rest), removed_(removed)
    {
    }
    void written_record(const WrittenRecord& r) override
    {
        if (name_matches(r.bytes, name_.c_str(), name_.size()))
            removed_.add(r.index);
        else
            out_.put(r.raw);
    }
    void other_bytes(std::string_view raw) override
    {
        if (with_rest_)
            out_.put(raw);
    }

private:
    const std::string& name_;
    Sink& out_;
    bool with_rest_;
    Listed<std::size_t>& removed_;
};

class Repairer final : public ScanVisitor {
public:
    Repairer(const Assessment& health, Sink& out, Repair& r) : health_(health), out_(out), r_(r) {}
    void written_record(const WrittenRecord& w) override
    {
        person p;
        std::memcpy(p.bytes(), w.bytes, person_size);
        const std::string_view name = record_name(p.bytes());
        // Tested first, so a record without a NUL that also holds an unstorable byte is listed
        // once, as nameless.
        if (!has_name_end(p.bytes())) {
            r_.nameless.add({w.index, std::string(name)});
            return;
        }
        if (holds_unstorable(name.data(), name.size())) {
            r_.bad_names.add({w.index, std::string(name)});
            return;
        }
        // A 0x0A is storable but takes two bytes in the file, 0x0D 0x0A, so a record holding one
        // must go through the encoder too.
        if (storable(p) && !std::memchr(p.bytes(), '\n', person_size)) {
            // Most records: stored as they are, byte for byte.
            out_.put({reinterpret_cast<const char*>(p.bytes()), person_size});
        } else {
            const person stored = storable_form(p);
            // Zero when the record came here only for a 0x0A; it is then encoded but not listed as
            // cleared.
            if (const unsigned fields = cleared_fields(p, stored))
                r_.cleared.add({w.index, std::string(name), fields});
            // Room for the worst case, in which each byte is a 0x0A and doubles.
            unsigned char encoded[2 * person_size];
            out_.put({reinterpret_cast<const char*>(encoded),
                      encode_text(stored.bytes(), person_size, encoded)});
        }
        ++r_.kept;
        const std::uint64_t hash = name_hash(name);
        // The binary search relies on health_.found being sorted.
        if (!std::binary_search(health_.found.begin(), health_.found.end(), hash))
            found_again(name, hash);
    }
    void finish()
    {
        // std::unique drops only neighbouring duplicates, hence the sort: hashes 7, 9, 7 become 7,
        // 7, 9 and count as 2.
        std::sort(again_.begin(), again_.end());
        r_.found_again.count =
            static_cast<std::size_t>(std::unique(again_.begin(), again_.end()) - again_.begin());
    }

private:
    // Each name once, however many records hold it.
    void found_again(std::string_view name, std::uint64_t hash)
    {
        // Kept for each such record, even when the list of names below is full, so that the count
        // covers them all.
        again_.push_back(hash);
        auto& first = r_.found_again.first;
        if (first.size() < listed_at_most && std::find(first.begin(), first.end(), name) == first.end())
            first.emplace_back(name);
    }

    const Assessment& health_;
    Sink& out_;
    Repair& r_;
    std::vector<std::uint64_t> again_;
};

}  // namespace

Removal remove_named(ByteSource& source, const std::string& name, Sink& out,
                     const ScanStart& start, bool with_rest)
{
    Removal r;
    Remover remover(name, out, with_rest, r.removed);
    r.facts = scan(source, remover, start);
    return r;
}

bool repair_needed(const Assessment& health)
{
    // A file can read whole and still hold a name without a NUL, so both are asked.
    return !health.facts.whole() || health.nameless.count > 0;
}

Repair repair(ByteSource& source, const Assessment& health, Sink& out, const ScanStart& start)
{
    Repair r;
    Repairer repairer(health, out, r);
    r.facts = scan(source, repairer, start);
    // The count needs the hashes of the whole scan, so this comes after it.
    repairer.finish();
    return r;
}

}  // namespace vantrellis
