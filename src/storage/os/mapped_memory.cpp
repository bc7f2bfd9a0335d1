#include "storage/os/mapped_memory.h"

#include "storage/os/carved_blocks.h"

#include "storage/error.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define DORVIN_HAVE_MMAP 1
#endif

namespace dorvin::os {

namespace {

std::string shown(const std::filesystem::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

[[noreturn]] void cannotOpen(const std::filesystem::path& path)
{
    throw FileError(FileError::Stage::Open, "Не удаётся открыть файл \"" + shown(path) + "\"");
}

[[noreturn]] void cannotRead(const std::filesystem::path& path)
{
    throw FileError(FileError::Stage::Read, "Не удаётся прочитать файл \"" + shown(path) + "\"");
}

#ifdef DORVIN_HAVE_MMAP
// Whether a piece of the large block made present last came slowly in huge pages.
std::atomic<bool> hugePagesCameSlowly{false};

std::size_t pageSize()
{
    static const std::size_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t(4096);
    }();
    return size;
}

std::size_t hugeLength(std::size_t bytes) noexcept
{
    return (bytes + largeBlockBytes - 1) / largeBlockBytes * largeBlockBytes;
}

// A mapping of `length` bytes (whole pages) starting on a huge page, that asks for huge
// pages, or for small ones where `huge` is false. Huge pages need an aligned start: a
// little more is mapped and the ends are given back.
void* mapHugeAligned(std::size_t length, bool huge = true)
{
    const std::size_t slack = largeBlockBytes;
    if (length > std::size_t(-1) / 2)
        throw std::bad_alloc();
    void* p = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (raw + slack - 1) / slack * slack;
    if (start > raw)
        ::munmap(p, start - raw);
    if (raw + slack > start)
        ::munmap(reinterpret_cast<void*>(start + length), raw + slack - start);
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    ::madvise(reinterpret_cast<void*>(start), length, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
}

#ifdef MAP_POPULATE
// A mapping of `bytes` bytes in small pages, all present.
void* mapPresent(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}
#endif

#ifdef MADV_POPULATE_WRITE
// Makes the pages of [start, start + bytes) present, a piece at a time. Some virtual
// machines give memory that stayed free for a second or two back to their host, in
// blocks of huge pages, and back it again page by page when it is next used: there a
// huge page comes twenty times slower than one freed just before, while small pages
// still come from the memory the system kept. Loading and saving a 412 MB base after a
// pause took 0.85 to 1.0 s in huge pages and 0.55 to 0.65 s in small ones, against 0.45
// to 0.5 s in huge pages that came quickly. So each piece is timed, and once huge pages
// come clearly slower than small ones would, the rest is made present in small pages.
void populate(std::uint8_t* start, std::size_t bytes, double slowNanosPerByte)
{
    constexpr std::size_t piece = 4 * largeBlockBytes;
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = std::min(piece, bytes - done);
        const auto began = std::chrono::steady_clock::now();
        ::madvise(start + done, n, MADV_POPULATE_WRITE);
        done += n;
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - began;
        if (took.count() <= slowNanosPerByte * static_cast<double>(n))
            continue;
        hugePagesCameSlowly.store(true, std::memory_order_relaxed);
        if (done < bytes) {
#ifdef MADV_NOHUGEPAGE
            ::madvise(start + done, bytes - done, MADV_NOHUGEPAGE);
#endif
            ::madvise(start + done, bytes - done, MADV_POPULATE_WRITE);
            return;
        }
    }
}
#endif
#endif

} // namespace

// Makes the pages of a fresh block present at once, for a block filled right after it is
// made (where the system cannot, the first writes fault them in). The faults of a
// virtual machine's host are served on both processors at once, so a large block is made
// present half here and half on a helper thread: where the host backs the memory again
// it takes about half as long, elsewhere just as long.
void makePresent(void* block, std::size_t bytes, double slowNanosPerByte)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t splitFrom = std::size_t(16) << 20;
    auto* const start = static_cast<std::uint8_t*>(block);
    hugePagesCameSlowly.store(false, std::memory_order_relaxed);
    if (bytes >= splitFrom && std::thread::hardware_concurrency() > 1) {
        const std::size_t half = bytes / 2 / largeBlockBytes * largeBlockBytes;
        std::thread helper;
        try {
            helper = std::thread([=] { populate(start + half, bytes - half, slowNanosPerByte); });
        } catch (const std::system_error&) {
            // No thread to spare: all of it here.
        }
        if (helper.joinable()) {
            populate(start, half, slowNanosPerByte);
            helper.join();
            return;
        }
    }
    populate(start, bytes, slowNanosPerByte);
#else
    (void)block;
    (void)bytes;
    (void)slowNanosPerByte;
#endif
}

#ifdef DORVIN_HAVE_MMAP
struct InputFile::Handle {
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

InputFile::InputFile(const std::filesystem::path& path) : handle_(std::make_unique<Handle>()), path_(path)
{
    handle_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_->fd < 0)
        cannotOpen(path);
    struct stat st {};
    if (::fstat(handle_->fd, &st) != 0)
        cannotRead(path);
    if (S_ISDIR(st.st_mode))
        cannotOpen(path);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(handle_->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

std::size_t InputFile::read(std::uint8_t* to, std::size_t n)
{
    for (;;) {
        const ::ssize_t got = ::read(handle_->fd, to, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            cannotRead(path_);
    }
}
#else
struct InputFile::Handle {
    std::ifstream in;
};

InputFile::InputFile(const std::filesystem::path& path) : handle_(std::make_unique<Handle>()), path_(path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        cannotOpen(path);
    handle_->in.open(path, std::ios::binary);
    if (!handle_->in)
        cannotOpen(path);
    handle_->in.seekg(0, std::ios::end);
    const std::streamoff length = handle_->in.tellg();
    if (length < 0)
        cannotRead(path);
    handle_->in.seekg(0, std::ios::beg);
    size_ = static_cast<std::uint64_t>(length);
}

std::size_t InputFile::read(std::uint8_t* to, std::size_t n)
{
    handle_->in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
    const std::streamsize got = handle_->in.gcount();
    if (got == 0 && handle_->in.bad())
        cannotRead(path_);
    return static_cast<std::size_t>(got);
}
#endif

InputFile::~InputFile() = default;

void InputFile::readExactly(std::uint8_t* to, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t got = read(to + done, n - done);
        if (got == 0)
            cannotRead(path_);
        done += got;
    }
}

FileBytes::FileBytes(const std::filesystem::path& path)
{
    InputFile file(path);
    const auto size = static_cast<std::size_t>(file.size());
    if (size == 0)
        return;
    auto* block = static_cast<std::uint8_t*>(allocateBlock(size));
    try {
        file.readExactly(block, size);
    } catch (...) {
        freeBlock(block, size);
        throw;
    }
    data_ = block;
    size_ = size;
}

FileBytes::~FileBytes()
{
    reset();
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void FileBytes::reset() noexcept
{
    if (!data_)
        return;
    freeBlock(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

void* allocateBlock(std::size_t bytes)
{
    if (void* carved = carving::carve(bytes))
        return carved;
#ifdef DORVIN_HAVE_MMAP
#ifdef MAP_POPULATE
    if (bytes >= mediumBlockBytes && bytes < largeBlockBytes) {
        // Too small for a huge page: its pages are made present in one call rather than
        // one fault at a time.
        return mapPresent(bytes);
    }
#endif
    if (bytes >= largeBlockBytes) {
        const std::size_t page = pageSize();
        void* p = mapHugeAligned((bytes + page - 1) / page * page);
        makePresent(p, bytes, slowHugePageNanosPerByte);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void freeBlock(void* block, std::size_t bytes) noexcept
{
    if (!block || carving::release(block, bytes))
        return;
#ifdef DORVIN_HAVE_MMAP
#ifdef MAP_POPULATE
    if (bytes >= mediumBlockBytes && bytes < largeBlockBytes) {
        ::munmap(block, bytes);
        return;
    }
#endif
    if (bytes >= largeBlockBytes) {
        ::munmap(block, bytes);
        return;
    }
#endif
    ::operator delete(block);
}

#ifdef DORVIN_HAVE_MMAP
namespace {

// Scratch blocks freed on this thread, kept for the next ones: loading and saving a base
// asks for a few dozen, one step after another, and each fresh huge page is cleared by
// the system first. Only a few small ones are kept, so little memory stays taken.
class KeptScratch {
public:
    static constexpr std::size_t most = 4;
    static constexpr std::size_t largestKept = 2 * largeBlockBytes;

    ~KeptScratch()
    {
        for (std::size_t i = 0; i < count_; ++i)
            ::munmap(blocks_[i].at, blocks_[i].length);
    }
    // A kept block of exactly `length` bytes, or nullptr: a block handed out is freed
    // with the length asked for, which must be the length of its mapping.
    void* take(std::size_t length) noexcept
    {
        for (std::size_t i = 0; i < count_; ++i)
            if (blocks_[i].length == length) {
                void* at = blocks_[i].at;
                blocks_[i] = blocks_[--count_];
                return at;
            }
        return nullptr;
    }
    bool keep(void* at, std::size_t length) noexcept
    {
        if (length > largestKept || count_ == most)
            return false;
        blocks_[count_++] = {at, length};
        return true;
    }

private:
    struct Block {
        void* at;
        std::size_t length;
    };
    Block blocks_[most] = {};
    std::size_t count_ = 0;
};

thread_local KeptScratch keptScratch;

// The length mapped for a scratch block: the next power of two up to a huge page, whole
// huge pages beyond, so that the blocks of the steps that follow fit the ones kept.
std::size_t scratchLength(std::size_t bytes) noexcept
{
    return bytes >= largeBlockBytes ? hugeLength(bytes) : std::bit_ceil(bytes);
}

} // namespace
#endif

void* allocateScratch(std::size_t bytes)
{
#ifdef DORVIN_HAVE_MMAP
    if (bytes > std::size_t(-1) / 2)
        throw std::bad_alloc();
    if (bytes >= mappedScratchBytes) {
        const std::size_t length = scratchLength(bytes);
        if (void* kept = keptScratch.take(length))
            return kept;
        // Where the host has to back memory again, a huge page faulted in as it is first
        // written comes at 2 to 3 ms a MiB, and is cleared whole even for a block of a
        // few hundred kilobytes; small pages made present in one call come at about 0.4.
        // So smaller blocks, and every block while huge pages come slowly, take small
        // pages: the index sort of a 412 MB base took 125 ms in huge pages, 50 in small.
        const bool slow = hugePagesCameSlowly.load(std::memory_order_relaxed);
        if (length >= largeBlockBytes) {
            void* p = mapHugeAligned(length, !slow);
#ifdef MADV_POPULATE_WRITE
            if (slow)
                ::madvise(p, length, MADV_POPULATE_WRITE);
#endif
            return p;
        }
#ifdef MAP_POPULATE
        return mapPresent(length);
#else
        return mapHugeAligned(length);
#endif
    }
#endif
    return ::operator new(bytes);
}

void freeScratch(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
#ifdef DORVIN_HAVE_MMAP
    if (bytes >= mappedScratchBytes) {
        const std::size_t length = scratchLength(bytes);
        if (!keptScratch.keep(block, length))
            ::munmap(block, length);
        return;
    }
#endif
    ::operator delete(block);
}

} // namespace dorvin::os
