// qov-list-floor ARCHIVE: the floor for `qov list`. A plain loop that
// prints the same lines as `qov list` for an archive of valid GBK names
// (the file mapped, names decoded through a table made once with iconv,
// separators written as '/' as the listing shows them, numbers by hand, 1 MiB
// writes) and checks nothing
// else. bench/run.sh compares its output with the real listing byte for
// byte, then times both.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// UTF-8 of every GBK pair, 4 bytes each (length in the last), made once.
unsigned char g_pairs[256][256][4];

void MakeTable()
{
    iconv_t cd = iconv_open("UTF-8", "CP936");
    for (int a = 0x81; a < 0xFF; ++a)
        for (int b = 0x40; b < 0xFF; ++b) {
            char in[2] = {char(a), char(b)};
            char out[8];
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && op - out <= 3) {
                std::memcpy(g_pairs[a][b], out, size_t(op - out));
                g_pairs[a][b][3] = static_cast<unsigned char>(op - out);
            }
        }
    iconv_close(cd);
}

char g_out[(1 << 20) + 4096];
size_t g_used = 0;

void Flush()
{
    for (size_t done = 0; done < g_used;) {
        const ssize_t n = ::write(1, g_out + done, g_used - done);
        if (n <= 0)
            std::exit(1);
        done += size_t(n);
    }
    g_used = 0;
}

void Number(int64_t v)
{
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    uint64_t u = negative ? uint64_t(-v) : uint64_t(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        g_out[g_used++] = '-';
    while (n)
        g_out[g_used++] = digits[--n];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0)
        return 2;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        return 2;
    const auto* file = static_cast<const unsigned char*>(mapped);
    MakeTable();
    const int32_t count = int32_t(Le32(file + 4));
    const uint32_t key = Le32(file + 8);
    const unsigned char* names = file + 16;
    const unsigned char* dir = file + Le32(file + 12) + 4;
    unsigned char name[256];
    for (int32_t i = 0; i < count; ++i, dir += 16) {
        const unsigned length = *names++;
        std::memcpy(name, names, length);
        names += length;
        for (unsigned w = 0; w + 4 <= length; w += 4) {
            name[w] ^= uint8_t(key);
            name[w + 1] ^= uint8_t(key >> 8);
            name[w + 2] ^= uint8_t(key >> 16);
            name[w + 3] ^= uint8_t(key >> 24);
        }
        Number(i);
        g_out[g_used++] = '\t';
        Number(int32_t(Le32(dir)));
        g_out[g_used++] = '\t';
        Number(int32_t(Le32(dir + 4)));
        g_out[g_used++] = '\t';
        Number(dir[8]);
        g_out[g_used++] = '\t';
        for (unsigned k = 0; k < length && name[k];) {
            const unsigned char c = name[k];
            if (c < 0x80) {
                g_out[g_used++] = c == '\\' ? '/' : char(c);
                ++k;
            } else {
                const unsigned char* u = g_pairs[c][name[k + 1]];
                std::memcpy(g_out + g_used, u, 3);
                g_used += u[3];
                k += 2;
            }
        }
        g_out[g_used++] = '\n';
        if (g_used >= (1 << 20))
            Flush();
    }
    Flush();
    return 0;
}
