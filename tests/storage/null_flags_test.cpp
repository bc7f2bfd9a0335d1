// Null flags kept in chunks must read back exactly as a byte per cell would, through
// every way a table grows, shrinks and edits its slots.
#include "storage/null_flags.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace dorvin {
namespace {

// Cuts and sizes below are multiples of kChunk plus or minus a little, so each test lands on, just
// before and just past a chunk boundary.
constexpr std::size_t kChunk = NullFlags::chunkSlots;

// The vector of bytes is the reference. Each slot must read true exactly where its byte is
// nonzero, and none() must agree with whether any byte is nonzero.
void expectSame(const NullFlags& flags, const std::vector<std::uint8_t>& model, const char* step)
{
    // ASSERT stops this helper on a size mismatch, so the loop never indexes flags past its end.
    ASSERT_EQ(flags.size(), model.size()) << step;
    bool any = false;
    for (std::size_t s = 0; s < model.size(); ++s) {
        ASSERT_EQ(flags[s], model[s] != 0) << step << ", slot " << s;
        any = any || model[s] != 0;
    }
    EXPECT_EQ(flags.none(), !any) << step;
}

TEST(NullFlags, CellsCutOffAndGrownAgainAreNotNull)
{
    // The cuts are: everything, mid first chunk, exactly one chunk, one slot into the second, and
    // the last slot of the second. Slots regrown past the cut must read false, not the true left
    // there by assign.
    for (const std::size_t cut : {std::size_t(0), kChunk / 2, kChunk, kChunk + 1, 2 * kChunk - 1}) {
        NullFlags flags;
        flags.assign(3 * kChunk + 5, true);
        flags.resize(cut);
        flags.resize(3 * kChunk);
        for (std::size_t s = 0; s < 3 * kChunk; ++s)
            ASSERT_EQ(flags[s], s < cut) << "cut at " << cut << ", slot " << s;
        // These land at 3 * kChunk and 3 * kChunk + 1, just after the regrown size.
        flags.push_back(false);
        flags.push_back(true);
        EXPECT_FALSE(flags[3 * kChunk]);
        EXPECT_TRUE(flags[3 * kChunk + 1]);
        EXPECT_FALSE(flags.none());
    }
}

TEST(NullFlags, AColumnWithoutNullsSaysSoUntilOneIsSetAndAfterItIsCleared)
{
    NullFlags flags;
    flags.resize(5 * kChunk);
    EXPECT_TRUE(flags.none());
    flags.set(4 * kChunk + 7, true);
    EXPECT_FALSE(flags.none());
    EXPECT_TRUE(flags[4 * kChunk + 7]);
    // The neighbouring slot stays clear, so a set touches only its own slot.
    EXPECT_FALSE(flags[4 * kChunk + 6]);
    flags.set(4 * kChunk + 7, false);
    EXPECT_TRUE(flags.none());
    flags.set(kChunk, false); // clearing where no chunk was made makes none
    EXPECT_TRUE(flags.none());
}

TEST(NullFlags, RandomEditsReadBackAsABytePerCell)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        NullFlags flags;
        std::vector<std::uint8_t> model;
        for (int step = 0; step < 400; ++step) {
            // Sizes stay below four chunks, so resizes keep crossing chunk boundaries.
            const auto limit = static_cast<unsigned>(4 * kChunk);
            // Residue 0 pushes, 1 resizes, 2 assigns one time in eight, and 3 to 5 set a slot.
            switch (rng() % 6) {
            case 0: {
                const bool null = rng() % 2;
                flags.push_back(null);
                model.push_back(null);
                break;
            }
            case 1: {
                const std::size_t n = rng() % limit;
                flags.resize(n);
                // Grown slots are filled with 0 because, as tested above, they read as not null.
                model.resize(n, 0);
                break;
            }
            case 2:
                if (rng() % 8 == 0) {
                    const std::size_t n = rng() % limit;
                    const bool null = rng() % 2;
                    flags.assign(n, null);
                    model.assign(n, null);
                }
                break;
            default:
                if (!model.empty()) {
                    const std::size_t s = rng() % model.size();
                    // Only a third of these edits set null, so flags are often cleared again.
                    const bool null = rng() % 3 == 0;
                    flags.set(s, null);
                    model[s] = null;
                }
                break;
            }
            // This checks at steps 49, 99, ... 399, which is eight times per seed.
            if (step % 50 == 49)
                expectSame(flags, model, ("seed " + std::to_string(seed) + ", step " + std::to_string(step)).c_str());
        }
    }
}

} // namespace
} // namespace dorvin
