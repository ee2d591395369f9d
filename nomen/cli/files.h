// Files that nomen writes beside its output (a VRT, a points file): each is
// written whole under a temporary name in its own directory, checked, and
// only then given its name, so that a failure never leaves half a file
// and never harms the file that was there; an existing file is replaced
// only when asked (--overwrite).
#pragma once

#include <string>

namespace nomen::cli {

class NewFile {
 public:
  // Refuses (sheets::Error) a path that exists unless `overwrite`.
  NewFile(std::string path, bool overwrite);
  // Removes the temporary file unless it was committed.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Where to write: a new, empty file beside the path, with its extension.
  const std::string& temp() const { return temp_; }
  // Gives the written file its name: replaces an existing one only when
  // asked, and otherwise fails if one appeared meanwhile.
  void commit();

 private:
  std::string path_, temp_;
  bool overwrite_;
  bool done_ = false;
};

// Writes the text to the path as above.
void write_new_file(const std::string& path, const std::string& text, bool overwrite);

}  // namespace nomen::cli
