// The base of every error the nomen libraries throw.
#pragma once

#include <stdexcept>

namespace nomen {

// The base of the errors every nomen library throws (sheets::Error,
// geodesy::Error, gis::Error): a fault of the input or of the data it
// refers to, with a message fit to show the user.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nomen
