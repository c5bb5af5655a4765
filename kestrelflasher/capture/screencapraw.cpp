#include "capture/screencapraw.h"

namespace kf {

bool LoadScreencapRaw(QByteArrayView data, CAndroidRaw& shot, QString* error) {
    data = parsers::SkipTextBeforePicture(data);
    ScreencapHeader header;
    if (!ParseScreencapHeader(data, header, error)) {
        return false;
    }
    // The framebuffer converter takes 32 and 24 bits blue first unless told to swap: these
    // formats are red first. RGBX's fourth byte is undefined and the converter ignores it.
    const int bits = ScreencapBytesPerPixel(header.format) * 8;
    return shot.LoadRawFrameData(data.sliced(header.headerBytes), header.width, header.height, bits,
                                 bits == 16, error);
}

}  // namespace kf
