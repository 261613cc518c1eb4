#pragma once

#include <QFont>
#include <QStringList>

namespace qov {

// A font of the given families and pixel height that can show Chinese: an
// installed Simplified Chinese family is added behind the named ones, which
// are usually missing here.
QFont DesignFont(const QStringList& families, int pixelHeight);

}  // namespace qov
