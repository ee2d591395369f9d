#include "files.h"

#include <nomen/sheets.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sheets/text.h"

namespace nomen::cli {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw sheets::Error("«" + sheets::shown(path) + "»: " + what);
}

}  // namespace

NewFile::NewFile(std::string path, bool overwrite) : path_(std::move(path)), overwrite_(overwrite) {
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0) {
    // Renaming into place puts a file where the path's entry is: a link
    // would be replaced (not the file it leads to), a device or a
    // directory lost.
    if (S_ISLNK(st.st_mode)) {
      std::string to(4096, '\0');
      const ssize_t n = ::readlink(path_.c_str(), to.data(), to.size());
      to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      fail(path_, "is a symbolic link" + (to.empty() ? std::string() : " (to «" + sheets::shown(to) + "»)") +
                      ", which is not replaced: give the file it leads to, or another name");
    }
    if (S_ISDIR(st.st_mode)) fail(path_, "is a directory");
    if (!S_ISREG(st.st_mode)) fail(path_, "is not a regular file");
    if (!overwrite_) fail(path_, "the file exists (--overwrite replaces it)");
  }
  const auto slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // The temporary name keeps the extension, by which GDAL picks a format.
  const auto dot = base.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  temp_ = dir + "." + base.substr(0, base.size() - ext.size()) + ".XXXXXX" + ext;
  const int fd = ::mkstemps(temp_.data(), static_cast<int>(ext.size()));
  if (fd < 0) fail(path_, std::string("cannot write beside it: ") + std::strerror(errno));
  // mkstemp makes the file for its owner alone; the file gets what any new
  // file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
}

NewFile::~NewFile() {
  if (!done_) ::unlink(temp_.c_str());
}

void NewFile::commit() {
  if (overwrite_) {
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(path_, std::string("cannot write it: ") + std::strerror(errno));
  } else {
    // A link fails where the name is taken: a file that appeared since the
    // check is not replaced either.
    if (::link(temp_.c_str(), path_.c_str()) != 0) {
      fail(path_, errno == EEXIST ? "the file exists (--overwrite replaces it)"
                                  : std::string("cannot write it: ") + std::strerror(errno));
    }
    ::unlink(temp_.c_str());
  }
  done_ = true;
}

void write_new_file(const std::string& path, const std::string& text, bool overwrite) {
  NewFile file(path, overwrite);
  std::FILE* f = std::fopen(file.temp().c_str(), "wb");
  if (!f) fail(path, std::string("cannot write it: ") + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool flushed = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const int err = errno;
  if (std::fclose(f) != 0 || !written || !flushed) fail(path, std::string("cannot write it: ") + std::strerror(err));
  file.commit();
}

}  // namespace nomen::cli
