#pragma once
// The null flags of one column. The columns of a base seldom hold a null at all, yet a
// byte per cell took a ninth of a large base's memory and a store per decoded cell. The
// flags are kept in chunks of chunkSlots cells instead, and a chunk is made only when one
// of its cells becomes null: a column without nulls keeps no flags, only a table of empty
// chunk pointers. Setting one flag makes at most one chunk, so no edit pays for the
// whole column.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dorvin {

class NullFlags {
public:
    static constexpr std::size_t chunkSlots = 4096;

    NullFlags() = default;
    NullFlags(NullFlags&&) noexcept = default;
    NullFlags& operator=(NullFlags&&) noexcept = default;

    std::size_t size() const noexcept { return size_; }
    bool operator[](std::size_t slot) const noexcept
    {
        const std::uint8_t* chunk = chunks_[slot / chunkSlots].get();
        return chunk && chunk[slot % chunkSlots] != 0;
    }
    // True when no cell is null.
    bool none() const noexcept;

    void set(std::size_t slot, bool null);
    void push_back(bool null);
    // n cells; the cells added are not null.
    void resize(std::size_t n);
    // n cells, all null or none.
    void assign(std::size_t n, bool null);
    // Room for n cells' chunk pointers, so growing to n does not move the table.
    void reserve(std::size_t n) { chunks_.reserve(chunkCount(n)); }
    void shrink_to_fit() { chunks_.shrink_to_fit(); }

private:
    static std::size_t chunkCount(std::size_t n) noexcept { return (n + chunkSlots - 1) / chunkSlots; }
    std::uint8_t* chunkFor(std::size_t slot);

    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::size_t size_ = 0;
};

} // namespace dorvin
