#pragma once

#include <QStringList>

namespace kf {

// Every word drawn in the artwork (resources/bitmaps), in Chinese: the texts of the "Artwork"
// translation context that TranslateArtworkTexts looks up.
QStringList ArtworkWords();

}  // namespace kf
