#include "platform/render/detail/FontFingerprint.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

namespace platform::render::detail {

namespace {

class File {
  public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    std::optional<uint64_t> size() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return uint64_t(st.st_size);
    }
    // Exactly `count` bytes at `offset`, or nothing.
    bool readAt(uint64_t offset, void* into, size_t count) const {
        auto* out = static_cast<unsigned char*>(into);
        while (count > 0) {
            const ssize_t n = ::pread(fd_, out, count, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            offset += uint64_t(n);
            count -= size_t(n);
        }
        return true;
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t bigEndian16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

std::string hex(const char* prefix, uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%016llx", prefix, static_cast<unsigned long long>(value));
    return text;
}

using State = std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)>;

State newState() {
    State state(XXH3_createState(), XXH3_freeState);
    if (state && XXH3_64bits_reset(state.get()) != XXH_OK)
        state.reset();
    return state;
}

// Real fonts have a few dozen tables and collections a few dozen faces; more is a
// damaged file, named by all its bytes.
constexpr uint32_t mostFaces = 256, mostTables = 512;
// The 'head' table is 54 bytes; a longer one is hashed as far as that.
constexpr uint32_t headBytes = 54;

// Adds one face's directory and 'head' table; false when they do not fit in the file.
bool addFace(const File& file, uint64_t fileSize, uint64_t at, XXH3_state_t* state) {
    unsigned char header[12];
    if (at + sizeof header > fileSize || !file.readAt(at, header, sizeof header))
        return false;
    const uint32_t tables = bigEndian16(header + 4);
    if (tables == 0 || tables > mostTables || at + sizeof header + 16 * uint64_t(tables) > fileSize)
        return false;
    std::vector<unsigned char> directory(sizeof header + 16 * size_t(tables));
    if (!file.readAt(at, directory.data(), directory.size()))
        return false;
    XXH3_64bits_update(state, directory.data(), directory.size());
    for (uint32_t t = 0; t < tables; ++t) {
        const unsigned char* record = directory.data() + sizeof header + 16 * size_t(t);
        if (bigEndian32(record) != 0x68656164) // 'head'
            continue;
        const uint64_t offset = bigEndian32(record + 8), length = bigEndian32(record + 12);
        const uint64_t read = std::min<uint64_t>(length, headBytes);
        if (offset + read > fileSize)
            return false;
        unsigned char head[headBytes];
        if (!file.readAt(offset, head, size_t(read)))
            return false;
        XXH3_64bits_update(state, head, size_t(read));
    }
    return true;
}

// The faces' directories, where the file is a font or a collection of them.
std::optional<uint64_t> tablesHash(const File& file, uint64_t fileSize) {
    unsigned char header[12];
    if (fileSize < sizeof header || !file.readAt(0, header, sizeof header))
        return std::nullopt;
    State state = newState();
    if (!state)
        return std::nullopt;
    XXH3_64bits_update(state.get(), &fileSize, sizeof fileSize);
    const uint32_t tag = bigEndian32(header);
    if (tag == 0x74746366) { // 'ttcf': a collection, its faces' offsets after the header
        const uint32_t faces = bigEndian32(header + 8);
        if (faces == 0 || faces > mostFaces || sizeof header + 4 * uint64_t(faces) > fileSize)
            return std::nullopt;
        std::vector<unsigned char> offsets(4 * size_t(faces));
        if (!file.readAt(sizeof header, offsets.data(), offsets.size()))
            return std::nullopt;
        XXH3_64bits_update(state.get(), header, sizeof header);
        for (uint32_t f = 0; f < faces; ++f)
            if (!addFace(file, fileSize, bigEndian32(offsets.data() + 4 * size_t(f)), state.get()))
                return std::nullopt;
    } else if (tag == 0x00010000 || tag == 0x4f54544f || tag == 0x74727565) { // TrueType, 'OTTO', 'true'
        if (!addFace(file, fileSize, 0, state.get()))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return XXH3_64bits_digest(state.get());
}

std::optional<uint64_t> allBytesHash(const File& file) {
    State state = newState();
    if (!state)
        return std::nullopt;
    std::vector<unsigned char> block(size_t(256) << 10);
    uint64_t offset = 0;
    while (true) {
        const ssize_t n = ::pread(file.fd(), block.data(), block.size(), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        XXH3_64bits_update(state.get(), block.data(), size_t(n));
        offset += uint64_t(n);
    }
    return XXH3_64bits_digest(state.get());
}

} // namespace

std::string fontFingerprint(const std::string& path) {
    const File file(path);
    if (!file.open())
        return {};
    const std::optional<uint64_t> size = file.size();
    if (!size)
        return {};
    if (const std::optional<uint64_t> tables = tablesHash(file, *size))
        return hex("sfnt:", *tables);
    const std::optional<uint64_t> all = allBytesHash(file);
    return all ? hex("xxh3:", *all) : std::string();
}

std::string wholeFileHash(const std::string& path) {
    const File file(path);
    if (!file.open() || !file.size())
        return {};
    const std::optional<uint64_t> all = allBytesHash(file);
    return all ? hex("xxh3:", *all) : std::string();
}

} // namespace platform::render::detail
