#pragma once
// Writing an element base file: a container packet of one row whose four blobs hold the
// packets of the stored tables (types, elements, parameters, frequencies, in that order),
// streamed straight into a file that replaces `path` atomically.
#include "storage/byte_sink.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace dorvin::base_file {

// Hands table `table`'s packet, exactly `packetSizes[table]` bytes, to the sink.
using PacketSource = std::function<void(std::size_t table, const ByteSink&)>;

// Throws dorvin::Error (dorvin::FileError for the file itself); the file at `path` is
// then left as it was.
void write(const std::string& path, const std::array<std::size_t, 4>& packetSizes,
           const PacketSource& packet);

} // namespace dorvin::base_file
