/*
 * Keeps a column's null flags one byte per cell, in chunks made only when a cell in them becomes
 * null; an absent chunk reads as all clear.
 */
#include "storage/null_flags.h"

#include <cstring>

namespace dorvin {

// A chunk's cells at and after size() are never null, so that growing again finds them
// clear.

bool NullFlags::none() const noexcept
{
    for (const auto& chunk : chunks_)
        if (chunk && std::memchr(chunk.get(), 1, chunkSlots))
            return false;
    return true;
}

std::uint8_t* NullFlags::chunkFor(std::size_t slot)
{
    auto& chunk = chunks_[slot / chunkSlots];
    if (!chunk)
        chunk = std::make_unique<std::uint8_t[]>(chunkSlots);
    return chunk.get();
}

void NullFlags::set(std::size_t slot, bool null)
{
    // Clearing a cell in an absent chunk makes no chunk, since that cell already reads as not
    // null.
    if (null)
        chunkFor(slot)[slot % chunkSlots] = 1;
    else if (std::uint8_t* chunk = chunks_[slot / chunkSlots].get())
        chunk[slot % chunkSlots] = 0;
}

void NullFlags::push_back(bool null)
{
    if (size_ % chunkSlots == 0)
        chunks_.emplace_back();
    ++size_;
    if (null)
        set(size_ - 1, true);
}

void NullFlags::resize(std::size_t n)
{
    if (n < size_) {
        // Shrinking drops whole chunks, then clears the cut tail of the last one: for n = 5000,
        // cells 904 to 4095 of the second chunk are zeroed.
        chunks_.resize(chunkCount(n));
        if (n % chunkSlots != 0)
            if (std::uint8_t* last = chunks_.back().get())
                std::memset(last + n % chunkSlots, 0, chunkSlots - n % chunkSlots);
    } else {
        chunks_.resize(chunkCount(n));
    }
    size_ = n;
}

void NullFlags::assign(std::size_t n, bool null)
{
    chunks_.clear();
    size_ = 0;
    resize(n);
    if (!null)
        return;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        // Only the last chunk may be partial: for n = 5000 it gets 904 flags set, which keeps the
        // cells past size() clear.
        const std::size_t cells = c + 1 < chunks_.size() || n % chunkSlots == 0 ? chunkSlots : n % chunkSlots;
        std::memset(chunkFor(c * chunkSlots), 1, cells);
    }
}

} // namespace dorvin
