/*
 * Encodes the four stored tables into packets a bounded number of rows per call, notes each
 * table's change count so stale() can tell that the tables moved on, and writes the packets as a
 * base file once all four are finished.
 */
#include "storage/data_module_snapshot.h"

#include "storage/base_file.h"
#include "storage/data_module.h"
#include "storage/error.h"
#include "storage/packet.h"

#include <algorithm>

namespace {

std::array<const dorvin::ClientTable*, 4> storedTables(const TDataM& dm)
{
    // The order of the container's blobs.
    return {&dm.ClGroupsTable, &dm.ClElemsTable, &dm.ClParamsTable, &dm.BaseFreqs};
}

} // namespace

BaseSnapshot::BaseSnapshot(const TDataM& dm) : dm_(&dm)
{
    const auto tables = storedTables(dm);
    for (int b = 0; b < 4; ++b) {
        changes_[b] = tables[b]->changeCount();
        // One encoder per table, in container order; encode() works through them in turn from
        // next_.
        encoders_.push_back(tables[b]->postedRowsEncoder());
    }
}

bool BaseSnapshot::encode(std::size_t rows)
{
    while (next_ < 4) {
        dorvin::PacketEncoder& e = encoders_[static_cast<std::size_t>(next_)];
        const std::size_t left = e.rowsLeft();
        if (!e.encode(rows))
            return false;
        packets_[static_cast<std::size_t>(next_)] = e.finish();
        ++next_;
        // The rows spent on this table come off the budget: with 100 rows asked and 30 left here,
        // 70 go on to the next table.
        rows -= std::min(rows, left);
        // An exhausted budget ends the call here unless the next table has no rows left, in which
        // case the loop goes on and finishes it in the same call.
        if (rows == 0 && next_ < 4 && encoders_[static_cast<std::size_t>(next_)].rowsLeft() > 0)
            return false;
    }
    return true;
}

bool BaseSnapshot::stale() const
{
    const auto tables = storedTables(*dm_);
    for (int b = 0; b < 4; ++b)
        if (tables[b]->changeCount() != changes_[b])
            return true;
    return false;
}

std::size_t BaseSnapshot::size() const
{
    std::size_t n = 0;
    for (const auto& p : packets_)
        n += p.size();
    return n;
}

void BaseSnapshot::writeFile(const std::string& path) const
{
    if (!complete())
        throw dorvin::Error("The copy of the base is not complete");
    std::array<std::size_t, 4> sizes;
    for (std::size_t b = 0; b < 4; ++b)
        sizes[b] = packets_[b].size();
    dorvin::base_file::write(path, sizes,
                             [&](std::size_t b, const dorvin::ByteSink& out) { out(packets_[b]); });
}
