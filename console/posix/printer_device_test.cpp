#include "console/posix/printer_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "numeric/run_error.h"
#include "process.h"

namespace nomen {
namespace {

TEST(PrinterDevice, CarriageReturnGetsLineFeed) {
  const e2e::TempDir dir;
  const std::string path = dir.file("printer");
  e2e::write_file(path, "");
  {
    PrinterDevice p(path);
    for (unsigned char c : std::string("N-37\r\tx\n")) p.write(c);
  }
  EXPECT_EQ(e2e::read_file(path), "N-37\r\n\tx\n");
}

TEST(PrinterDevice, MissingDeviceIsDeviceTimeout) {
  PrinterDevice p("/nonexistent-dir/lp0");
  try {
    p.write('A');
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 24);
  }
}

TEST(PrinterDevice, FullDeviceIsOutOfPaper) {
  // /dev/full answers every write with ENOSPC, as a printer out of paper.
  PrinterDevice p("/dev/full");
  try {
    p.write('A');
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 27);
  }
}

TEST(PrinterDevice, StuckDeviceTimesOut) {
  // A FIFO whose reader never reads fills up and then blocks, like a printer
  // that is not ready.
  const e2e::TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PrinterDevice p(path, 50);
  try {
    for (int i = 0; i < 1 << 20; ++i) p.write('x');
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 24);
  }
  ::close(reader);
}

TEST(PrinterDevice, ErrnoMapping) {
  EXPECT_EQ(printer_error(EIO), 25);
  EXPECT_EQ(printer_error(ENOSPC), 27);
  EXPECT_EQ(printer_error(EBUSY), 24);
  EXPECT_EQ(printer_error(EACCES), 57);
}

}  // namespace
}  // namespace nomen
