#pragma once
// What the system's stat says of a file, as the file layer keeps it.

#include "platform/FileStream.h"

#include <sys/stat.h>

namespace qov {

FileStream::Status StatusOf(const struct stat& st);

}  // namespace qov
