#pragma once

#include "core/model/errors.h"

namespace corvelle {

// A failure of the file system while storage reads, writes, copies or moves a file. The message begins
// "Couldn't " and names the file plainly, followed by the system's reason.
class FileSystemError : public Error {
public:
    using Error::Error;
};

} // namespace corvelle
