// Whole-file reading through the memory map, atomic replacing and writes the disk refuses,
// the large blocks of the column arrays, and loads that size their arrays from the packet
// header.
#include "storage/client_table.h"
#include "storage/column_allocator.h"
#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/os/mapped_memory.h"
#include "storage/os/output_file.h"
#include "storage/packet.h"
#include "support/temp_folder_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace dorvin;

namespace {

class FileIoTest : public dorvin::test::TempFolderTest {
protected:
    fs::path at(const std::string& name) const { return dir_ / name; }
    static void write(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string pattern(std::size_t n)
    {
        std::string s(n, '\0');
        std::mt19937 gen(7);
        for (auto& c : s)
            c = static_cast<char>(gen());
        return s;
    }
    static std::string text(const os::FileBytes& f) { return std::string(f.begin(), f.end()); }
};

FileError::Stage stageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& e) {
        return e.stage();
    }
    ADD_FAILURE() << "no FileError";
    return FileError::Stage::Write;
}

TEST_F(FileIoTest, ReadsEmptyShortAndLargeFilesWhole)
{
    // Sizes around page and huge-page boundaries, and one that is not a whole page.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4096),
                          std::size_t(4097), (std::size_t(9) << 20) + 5}) {
        SCOPED_TRACE(n);
        const std::string bytes = pattern(n);
        write(at("f.bin"), bytes);
        const os::FileBytes f = files::readFile(at("f.bin"));
        ASSERT_EQ(f.size(), n);
        EXPECT_EQ(f.bytes().size(), n);
        EXPECT_TRUE(text(f) == bytes);
    }
}

// Another program may shorten a base while it is being read; what was read stays whole
// (a mapped file would end the process here with SIGBUS).
TEST_F(FileIoTest, AFileShortenedAfterReadingKeepsItsBytes)
{
    const std::string bytes = pattern((std::size_t(5) << 20) + 7);
    write(at("f.bin"), bytes);
    const os::FileBytes f = files::readFile(at("f.bin"));
    std::filesystem::resize_file(files::fromUtf8(at("f.bin")), 10);
    EXPECT_TRUE(text(f) == bytes);
}

TEST_F(FileIoTest, AMovedFileKeepsItsBytesAndTheOldObjectIsEmpty)
{
    write(at("f.bin"), "abcdef");
    os::FileBytes a = files::readFile(at("f.bin"));
    os::FileBytes b = std::move(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(text(b), "abcdef");
    os::FileBytes c;
    c = std::move(b);
    EXPECT_EQ(text(c), "abcdef");
    EXPECT_EQ(b.size(), 0u);
}

TEST_F(FileIoTest, AMissingFileOrAFolderCannotBeOpened)
{
    try {
        files::readFile(at("missing.CBB"));
        FAIL() << "a missing file was read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.stage(), FileError::Stage::Open);
        EXPECT_EQ(std::string(e.what()), "Не удаётся открыть файл \"" + at("missing.CBB").string() + "\"");
    }
    EXPECT_EQ(stageOf([&] { files::readFile(dir_); }), FileError::Stage::Open);
    // UTF-8 names are taken as such.
    const std::string cyrillic = at("база.CBB").string();
    write(files::fromUtf8(cyrillic), "xyz");
    EXPECT_EQ(text(files::readFile(cyrillic)), "xyz");
}

TEST_F(FileIoTest, ReplaceWritesOrOverwritesAndLeavesNoTemporaryFile)
{
    // Replacing a file is written out to the disk as it goes, every few megabytes: pieces
    // of odd sizes, one larger than that step, cross it several times.
    const std::string first = "first", second = pattern(2 * os::OutputFile::writeOutBytes + 12345);
    files::replaceFile(at("t.CBB"),
                       std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    EXPECT_EQ(read(at("t.CBB")), first);
    files::replaceFileStreamed(at("t.CBB"), [&](const ByteSink& sink) {
        std::size_t i = 0;
        for (const std::size_t n : {std::size_t(1), std::size_t(99999), os::OutputFile::writeOutBytes + 7}) {
            sink(std::span(reinterpret_cast<const std::uint8_t*>(second.data() + i), n));
            i += n;
        }
        for (; i < second.size(); i += 100000) {
            const std::size_t n = std::min<std::size_t>(100000, second.size() - i);
            sink(std::span(reinterpret_cast<const std::uint8_t*>(second.data() + i), n));
        }
    });
    EXPECT_TRUE(read(at("t.CBB")) == second);
    files::replaceFile(at("t.CBB"), {});
    EXPECT_EQ(read(at("t.CBB")), "");
    EXPECT_EQ(names(), std::vector<std::string>{"t.CBB"});
}

#if defined(__linux__)
TEST_F(FileIoTest, SpaceBookedAheadHoldsWhatIsWrittenAndNoMore)
{
    auto replaceWith = [&](const std::string& bytes, std::uint64_t expected) {
        files::replaceFileStreamed(
            at("b.CBB"),
            [&](const ByteSink& sink) {
                sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            },
            expected);
    };
    auto allocated = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(at("b.CBB").c_str(), &st), 0);
        return std::uint64_t(st.st_blocks) * 512;
    };
    // Told more than comes: the file holds what came, and the disk space booked for the
    // rest is given back.
    const std::string few = pattern(10000);
    replaceWith(few, std::uint64_t(8) << 20);
    EXPECT_TRUE(read(at("b.CBB")) == few);
    EXPECT_LT(allocated(), std::uint64_t(1) << 20);
    // Told less, or exactly: everything is written all the same.
    const std::string more = pattern(300000);
    replaceWith(more, 100);
    EXPECT_TRUE(read(at("b.CBB")) == more);
    replaceWith(few, few.size());
    EXPECT_TRUE(read(at("b.CBB")) == few);
    EXPECT_EQ(names(), std::vector<std::string>{"b.CBB"});
}
#endif

TEST_F(FileIoTest, AFailedReplaceLeavesTheOldFileAndNoTemporaryFile)
{
    write(at("t.CBB"), "old contents");
    const std::string piece(70000, 'n');
    EXPECT_THROW(files::replaceFileStreamed(
                     at("t.CBB"),
                     [&](const ByteSink& sink) {
                         sink(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
                         throw std::runtime_error("producer failed");
                     }),
                 std::runtime_error);
    EXPECT_EQ(read(at("t.CBB")), "old contents");
    EXPECT_EQ(names(), std::vector<std::string>{"t.CBB"});

    // A folder in the way, or a folder that does not exist: nothing is created.
    fs::create_directories(at("sub"));
    EXPECT_EQ(stageOf([&] { files::replaceFile(at("sub"), {}); }), FileError::Stage::Create);
    EXPECT_TRUE(fs::is_directory(at("sub")));
    EXPECT_EQ(stageOf([&] { files::replaceFile(at("none") / "t.CBB", {}); }), FileError::Stage::Create);
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "t.CBB"}));
}

TEST_F(FileIoTest, AWriteTheDiskRefusesIsReportedWhenTheFileIsClosed)
{
    // A full disk, as the system's always-full device stands for one.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no device that is always full";
    os::OutputFile full("/dev/full", true);
    ASSERT_TRUE(full.isOpen());
    const std::string bytes = pattern(os::OutputFile::writeOutBytes + 1);
    full.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    full.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 10));
    EXPECT_FALSE(full.close());

    // The same device taking nothing, and a file in a folder that does not exist.
    EXPECT_TRUE(os::OutputFile("/dev/full", false).close());
    os::OutputFile nowhere(at("none") / "t.CBB", true);
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_FALSE(nowhere.close());
}

#if defined(__linux__)
// Open descriptors of this process.
std::size_t openFiles()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(FileIoTest, TheReplacedFileIsLetGoAndAPipeInTheWayDoesNotHang)
{
    // The old file is held open across the rename and closed on another thread after it.
    write(at("t.CBB"), "old");
    const std::size_t before = openFiles();
    const std::string bytes = pattern(5000);
    for (int i = 0; i < 5; ++i)
        files::replaceFile(at("t.CBB"), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read(at("t.CBB")) == bytes);
    for (int wait = 0; wait < 1000 && openFiles() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(openFiles(), before);

    // A named pipe where the file goes: opening it to hold it must not wait for a writer.
    ASSERT_EQ(::mkfifo(at("p.CBB").c_str(), 0600), 0);
    files::replaceFile(at("p.CBB"), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(fs::is_regular_file(at("p.CBB")));
    EXPECT_TRUE(read(at("p.CBB")) == bytes);
}
#endif

TEST_F(FileIoTest, ATableSavedToAFileReplacesItWhole)
{
    ClientTable t;
    t.addField({"A", FieldKind::Integer, 0});
    t.open();
    for (int i = 1; i <= 3; ++i) {
        t.append();
        t.fieldByName("A").setInteger(i);
        t.post();
    }
    write(at("t.cds"), std::string(100000, 'z')); // longer than the packet
    t.saveToFile(at("t.cds"));
    EXPECT_TRUE(
        read(at("t.cds"))
        == std::string(reinterpret_cast<const char*>(t.saveToBytes().data()), t.saveToBytes().size()));
    EXPECT_EQ(names(), std::vector<std::string>{"t.cds"});
    EXPECT_THROW(t.saveToFile(at("none") / "t.cds"), FileError);
}

// Fills the `n` bytes at `p` with a pattern and reads them back.
static bool holdsWhatIsWritten(std::uint8_t* p, std::size_t n, unsigned salt)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(i * salt);
    bool same = true;
    for (std::size_t i = 0; i < n; ++i)
        same = same && p[i] == static_cast<std::uint8_t>(i * salt);
    return same;
}

TEST(LargeBlocks, EverySizeHoldsWhatIsWritten)
{
    for (std::size_t n : {std::size_t(1), std::size_t(4096), os::mediumBlockBytes - 1, os::mediumBlockBytes,
                          os::largeBlockBytes - 1, os::largeBlockBytes, os::largeBlockBytes * 3 + 17}) {
        SCOPED_TRACE(n);
        auto* p = static_cast<std::uint8_t*>(os::allocateBlock(n));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(holdsWhatIsWritten(p, n, 31));
        os::freeBlock(p, n);
    }
}

#if defined(__linux__)
// The pages of [p, p + n) that are not present, and whether the first one is.
struct Presence {
    std::size_t absent = 0;
    bool first = false;
};
static Presence presenceOf(const void* p, std::size_t n)
{
    const std::size_t page = 4096;
    std::vector<unsigned char> flags((n + page - 1) / page);
    Presence r;
    if (::mincore(const_cast<void*>(p), n, flags.data()) != 0)
        return {flags.size(), false};
    r.first = flags.front() & 1;
    for (const unsigned char f : flags)
        r.absent += (f & 1) ? 0 : 1;
    return r;
}

TEST(LargeBlocks, AVeryLargeBlockIsPresentToItsLastPageBeforeItIsWritten)
{
    // Made present in two halves, on two threads: neither half may be left out.
    const std::size_t n = (std::size_t(33) << 20) + 3 * 4096 + 5;
    auto* p = static_cast<std::uint8_t*>(os::allocateBlock(n));
    const Presence present = presenceOf(p, n);
    if (!present.first) {
        os::freeBlock(p, n);
        GTEST_SKIP() << "this system does not make pages present ahead";
    }
    EXPECT_EQ(present.absent, 0u);
    EXPECT_TRUE(holdsWhatIsWritten(p, n, 13));
    os::freeBlock(p, n);
}

// A fresh mapping that asks for huge pages, as allocateBlock makes them, fenced by
// inaccessible pages so that the system keeps its accounts apart from any neighbour's.
class FencedHugeMapping {
public:
    explicit FencedHugeMapping(std::size_t n) : length_(n + 3 * os::largeBlockBytes)
    {
        raw_ = static_cast<std::uint8_t*>(
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (raw_ == MAP_FAILED)
            throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(raw_) + 4096;
        data_ = reinterpret_cast<std::uint8_t*>((at + os::largeBlockBytes - 1) / os::largeBlockBytes
                                                * os::largeBlockBytes);
        ::mprotect(raw_, std::size_t(data_ - raw_), PROT_NONE);
        ::mprotect(data_ + n, std::size_t(raw_ + length_ - (data_ + n)), PROT_NONE);
        ::madvise(data_, n, MADV_HUGEPAGE);
    }
    ~FencedHugeMapping() { ::munmap(raw_, length_); }
    std::uint8_t* data() const { return data_; }

private:
    std::size_t length_;
    std::uint8_t* raw_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

// The bytes that huge pages back in the mappings that [p, p + n) overlaps, as the system
// accounts for them: never fewer than in the range itself.
static std::size_t hugeBytesIn(const void* p, std::size_t n)
{
    const auto from = reinterpret_cast<std::uintptr_t>(p), to = from + n;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    std::size_t bytes = 0;
    while (std::getline(smaps, line)) {
        unsigned long long lo = 0, hi = 0, kb = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &lo, &hi) == 2 && line.find(':') > line.find(' '))
            inside = lo < to && hi > from;
        else if (inside && std::sscanf(line.c_str(), "AnonHugePages: %llu kB", &kb) == 1)
            bytes += std::size_t(kb) * 1024;
    }
    return bytes;
}

TEST(LargeBlocks, OnceHugePagesComeSlowlyTheRestOfABlockIsMadePresentInSmallPages)
{
    const std::size_t n = std::size_t(64) << 20;
    const FencedHugeMapping quick(n), slow(n);
    os::makePresent(quick.data(), n, std::numeric_limits<double>::infinity());
    if (!presenceOf(quick.data(), n).first || hugeBytesIn(quick.data(), n) == 0)
        GTEST_SKIP() << "this system makes no huge pages present ahead";
    EXPECT_GT(hugeBytesIn(quick.data(), n), n / 2);
    EXPECT_EQ(presenceOf(quick.data(), n).absent, 0u);

    // Every piece counts as slow: after the first piece of each half, small pages.
    os::makePresent(slow.data(), n, 0.0);
    EXPECT_LE(hugeBytesIn(slow.data(), n), 2 * 4 * os::largeBlockBytes);
    EXPECT_EQ(presenceOf(slow.data(), n).absent, 0u);
    EXPECT_TRUE(holdsWhatIsWritten(slow.data(), n, 7));
}

TEST(LargeBlocks, WhileHugePagesComeSlowlyLargeScratchIsMadePresentInSmallPages)
{
    const std::size_t n = std::size_t(32) << 20, scratch = std::size_t(8) << 20;
    const FencedHugeMapping quick(n), slow(n), quickAgain(n);
    // Each block on a thread of its own, which starts with no scratch kept.
    auto scratchAfter = [&](const FencedHugeMapping& block, double slowNanosPerByte) {
        os::makePresent(block.data(), n, slowNanosPerByte);
        std::size_t absent = 0, huge = 0;
        std::thread([&] {
            auto* p = static_cast<std::uint8_t*>(os::allocateScratch(scratch));
            absent = presenceOf(p, scratch).absent;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % os::largeBlockBytes, 0u);
            EXPECT_TRUE(holdsWhatIsWritten(p, scratch, 5));
            huge = hugeBytesIn(p, scratch);
            os::freeScratch(p, scratch);
        }).join();
        return std::make_pair(absent, huge);
    };
    const auto [quickAbsent, quickHuge] = scratchAfter(quick, std::numeric_limits<double>::infinity());
    if (hugeBytesIn(quick.data(), n) == 0)
        GTEST_SKIP() << "this system makes no huge pages present ahead";
    EXPECT_GT(quickAbsent, 0u) << "faulted in as it is written";
    EXPECT_GT(quickHuge, 0u);

    const auto [slowAbsent, slowHuge] = scratchAfter(slow, 0.0);
    EXPECT_EQ(slowAbsent, 0u);
    EXPECT_EQ(slowHuge, 0u);

    // The next large block that finds huge pages quick brings them back.
    EXPECT_GT(scratchAfter(quickAgain, std::numeric_limits<double>::infinity()).second, 0u);
}
#endif

TEST(LargeBlocks, ScratchOfEverySizeHoldsWhatIsWrittenSmallOnesArePresentLargeOnesStartOnAHugePage)
{
    for (std::size_t n : {std::size_t(1), os::mappedScratchBytes - 1, os::mappedScratchBytes,
                          os::largeBlockBytes / 2, os::largeBlockBytes / 2 + 1, os::largeBlockBytes + 1,
                          os::largeBlockBytes * 2}) {
        SCOPED_TRACE(n);
        auto* p = static_cast<std::uint8_t*>(os::allocateScratch(n));
        ASSERT_NE(p, nullptr);
#if defined(__linux__)
        if (n > os::largeBlockBytes / 2) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % os::largeBlockBytes, 0u);
        } else if (n >= os::mappedScratchBytes) {
            EXPECT_EQ(presenceOf(p, n).absent, 0u) << "smaller mapped scratch is present before it is written";
        }
#endif
        EXPECT_TRUE(holdsWhatIsWritten(p, n, 13));
        os::freeScratch(p, n);
    }
    EXPECT_THROW(os::allocateScratch(std::size_t(-1) - 4096), std::bad_alloc);

    // Scratch arrays grow keeping their elements, as the index sort and the reader use them.
    ScratchVector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 100000; ++i)
        v.push_back(i * 7);
    bool kept = true;
    for (std::uint32_t i = 0; i < 100000; ++i)
        kept = kept && v[i] == i * 7;
    EXPECT_TRUE(kept);
}

#if defined(__linux__)
TEST(LargeBlocks, FreedScratchIsHandedOutAgainOnlyForTheSameLength)
{
    // On a thread of its own, which starts with no scratch kept.
    std::thread([] {
        // Below a huge page, lengths go by powers of two.
        const std::size_t small = os::mappedScratchBytes * 3, sameClass = os::mappedScratchBytes * 4;
        auto* a = static_cast<std::uint8_t*>(os::allocateScratch(small));
        std::memset(a, 0x11, small);
        os::freeScratch(a, small);
        auto* b = static_cast<std::uint8_t*>(os::allocateScratch(sameClass));
        EXPECT_EQ(b, a);
        std::memset(b, 0x33, sameClass);
        EXPECT_EQ(b[sameClass - 1], 0x33);
        // Longer: a block of its own, whole and writable.
        auto* c = static_cast<std::uint8_t*>(os::allocateScratch(sameClass + 1));
        EXPECT_NE(c, a);
        std::memset(c, 0x22, sameClass + 1);
        EXPECT_EQ(c[sameClass], 0x22);
        os::freeScratch(c, sameClass + 1);
        os::freeScratch(b, sameClass);

        // From a huge page on, by whole huge pages: the block comes back, holding whatever
        // was left in it.
        auto* d = static_cast<std::uint8_t*>(os::allocateScratch(os::largeBlockBytes + 1));
        std::memset(d, 0x44, os::largeBlockBytes + 1);
        os::freeScratch(d, os::largeBlockBytes + 1);
        auto* e = static_cast<std::uint8_t*>(os::allocateScratch(2 * os::largeBlockBytes));
        EXPECT_EQ(e, d);
        EXPECT_EQ(e[os::largeBlockBytes], 0x44);
        auto* f = static_cast<std::uint8_t*>(os::allocateScratch(os::largeBlockBytes));
        EXPECT_NE(f, e);
        os::freeScratch(f, os::largeBlockBytes);
        os::freeScratch(e, 2 * os::largeBlockBytes);
    }).join();
}
#endif

TEST(LargeBlocks, ColumnArraysKeepTheirValuesWhenTheyGrow)
{
    ColumnVector<double> v;
    v.resize(300000); // a large block, left as it is
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = double(i);
    for (int i = 0; i < 400000; ++i)
        v.push_back(-1.0 * i); // moves to larger blocks
    ASSERT_EQ(v.size(), 700000u);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[299999], 299999.0);
    EXPECT_EQ(v[300000 + 123456], -123456.0);
    ColumnVector<std::string> s(3);
    EXPECT_EQ(s[2], ""); // non-trivial elements are still constructed
}

// A table of 100 numeric columns: an all-null row takes 27 bytes in a packet but about
// 900 in the column arrays, so such a packet is counted before anything is allocated.
void declareWide(ClientTable& t)
{
    for (int k = 1; k <= 100; ++k)
        t.addField({"N" + std::to_string(k), FieldKind::Float});
}

std::vector<std::uint8_t> widePacket(int rows, int everyNth)
{
    ClientTable src;
    declareWide(src);
    src.open();
    for (int r = 0; r < rows; ++r) {
        src.append();
        if (r % everyNth == 0)
            for (int k = 0; k < 100; k += 7)
                src.field(k).setFloat(r + k / 8.0);
        else
            src.field(0).clear();
        src.post();
    }
    return src.saveToBytes();
}

TEST(SizedLoad, MostlyEmptyAndFullRowsLoadTheSame)
{
    for (int everyNth : {1, 3, 1000}) {
        SCOPED_TRACE(everyNth);
        const auto bytes = widePacket(2000, everyNth);
        ClientTable t;
        declareWide(t);
        t.loadFromBytes(bytes);
        ASSERT_EQ(t.recordCount(), 2000);
        EXPECT_TRUE(t.saveToBytes() == bytes);
        t.setRecNo(4); // row 3 in stored order: values only when every row has them
        EXPECT_EQ(t.field(7).isNull(), everyNth != 1 && everyNth != 3);
        EXPECT_TRUE(t.field(1).isNull());
    }
}

TEST(SizedLoad, APacketAnnouncingMoreRowsThanItHoldsFailsAsTheReaderDoesAndChangesNothing)
{
    const auto good = widePacket(50, 1);
    ClientTable t;
    declareWide(t);
    t.loadFromBytes(widePacket(3, 1));
    const auto before = t.saveToBytes();
    for (std::uint32_t announced : {51u, 60u, 4000u}) {
        SCOPED_TRACE(announced);
        auto bad = good;
        for (int i = 0; i < 4; ++i)
            bad[14 + i] = static_cast<std::uint8_t>(announced >> (8 * i));
        std::string readerText;
        try {
            readPacket(bad);
        } catch (const Error& e) {
            readerText = e.what();
        }
        ASSERT_FALSE(readerText.empty());
        try {
            t.loadFromBytes(bad);
            FAIL() << "a damaged packet loaded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), readerText);
        }
        EXPECT_TRUE(t.saveToBytes() == before);
    }
}

} // namespace
