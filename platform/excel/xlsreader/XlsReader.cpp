// ostprice-xls-reader FILE: reads a binary workbook (.xls) in a process of its own, for the
// program's Excel reader (XlsBiffReader.h). A file from outside that finds a fault of the reader
// ends this process, not the program, and the program bounds its memory and time. The workbook,
// every sheet with its cells, goes to the standard output in the frames of
// platform/excel/ExcelXlsFrames.h. Exit code 0 when the output is complete (a refusal included),
// 2 for wrong arguments, 1 when the file cannot be read or the output not written.
#include "platform/excel/xlsreader/XlsBiffReader.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frames gathered into large writes.
class TStdout : public xlsread::IFrameSink
{
public:
    TStdout() { m_buffer.reserve(Chunk + 4096); }
    void Put(const char* frame, size_t size) override
    {
        if (m_buffer.size() + size > Chunk)
            Flush();
        m_buffer.append(frame, size);
    }
    // False when the output cannot be written.
    bool Flush()
    {
        size_t at = 0;
        while (at < m_buffer.size()) {
            const ssize_t n = write(STDOUT_FILENO, m_buffer.data() + at, m_buffer.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += size_t(n);
        }
        m_buffer.clear();
        return true;
    }

private:
    static constexpr size_t Chunk = 1 << 20;
    std::string m_buffer;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 1;
    const size_t size = size_t(st.st_size);
    const void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (size && map == MAP_FAILED)
        return 1;
    TStdout out;
    xlsread::ReadWorkbook(static_cast<const unsigned char*>(map), size, out);
    // The process ends here; its memory goes with it.
    std::_Exit(out.Flush() ? 0 : 1);
}
