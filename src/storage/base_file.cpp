/*
 * Computes the container's full byte count before anything is streamed, then streams the header,
 * one row and the four table packets, in that order, into the file that replaces `path`.
 */
#include "storage/base_file.h"

#include "storage/builtin/schema.h"
#include "storage/file_io.h"
#include "storage/packet.h"

namespace dorvin::base_file {

void write(const std::string& path, const std::array<std::size_t, 4>& packetSizes, const PacketSource& packet)
{
    PacketWriter writer(schema::columnsOf(schema::containerFields()), 1, {liveChangeLog(1)});
    // The header, the row's status and field map, and each blob behind its 4-byte length.
    std::uint64_t total = writer.headerSize() + 2;
    // Packets of 10, 20, 30 and 40 bytes add 4·4 + 100 = 116 bytes to the total.
    for (const std::size_t size : packetSizes)
        total += 4 + size;
    files::replaceFileStreamed(
        path,
        [&](const ByteSink& sink) {
            writer.streamTo(sink);
            writer.beginRow();
            for (std::size_t b = 0; b < packetSizes.size(); ++b)
                writer.putBytesStreamed(packetSizes[b], [&](const ByteSink& out) { packet(b, out); });
            writer.finish();
        },
        total);
}

} // namespace dorvin::base_file
