/*
 * Checks CheckBootImage against images built by MakeBootImage: every header version from 0 to 4
 * must pass with its fields read back, and each malformed or foreign input must fail with one
 * expected BootImageProblem that also has a non-empty text.
 */
#include <gtest/gtest.h>

#include "parsers/bootimage.h"
#include "support/bootimagefile.h"

namespace kf {
namespace {

using kftest::BootImageSpec;
using kftest::MakeBootImage;

// Gives the checker only a 4096-byte prefix while passing the real length, so any size check must
// compare the header's declared sizes with image.size() rather than with the bytes it was handed.
BootImageCheck Check(const QByteArray& image) {
    return CheckBootImage(image.left(4096), image.size());
}

TEST(CheckBootImage, AcceptsEveryKnownHeaderVersion) {
    for (int version = 0; version <= 4; ++version) {
        BootImageSpec spec;
        spec.version = version;
        spec.board = "sunfish";
        const QByteArray image = MakeBootImage(spec);
        const BootImageCheck check = Check(image);
        EXPECT_TRUE(check.Ok()) << version << " " << int(check.problem);
        EXPECT_EQ(check.header.version, version);
        EXPECT_EQ(check.header.requiredSize, image.size()) << version;
        // A board name is expected only for versions below 3; versions 3 and 4 yield an empty name
        // even though spec.board is set.
        EXPECT_EQ(check.header.boardName, version < 3 ? "sunfish" : "") << version;
    }
    // Padding and a signature after the parts are no fault.
    EXPECT_TRUE(Check(MakeBootImage() + QByteArray(8192, '\0')).Ok());
}

TEST(CheckBootImage, RefusesWhatIsNoBootImage) {
    BootImageSpec unknownVersion;
    unknownVersion.version = 2;
    QByteArray v9 = MakeBootImage(unknownVersion);
    // Writes 9 at offset 40 of a valid version-2 image, which must then be reported as
    // UnknownVersion.
    v9[40] = 9;
    BootImageSpec badPage;
    badPage.pageSize = 3000;
    BootImageSpec noKernel;
    noKernel.kernelSize = 0;
    // Both truncations of this default image keep its start but lose bytes its header declares,
    // the last 100 bytes in one case and everything past 2048 in the other.
    const QByteArray whole = MakeBootImage();
    const struct {
        const char* name;
        QByteArray image;
        BootImageProblem problem;
    } cases[] = {
        {"zip archive", QByteArray("PK\x03\x04", 4) + QByteArray(5000, 'z'),
         BootImageProblem::NoMagic},
        {"empty file", {}, BootImageProblem::TooShort},
        {"magic only", "ANDROID!", BootImageProblem::TooShort},
        {"unknown version", v9, BootImageProblem::UnknownVersion},
        {"page size", MakeBootImage(badPage), BootImageProblem::BadPageSize},
        {"no kernel", MakeBootImage(noKernel), BootImageProblem::NoKernel},
        {"cut short", whole.left(whole.size() - 100), BootImageProblem::SizesBeyondFile},
        {"header only", whole.left(2048), BootImageProblem::SizesBeyondFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.image).problem, c.problem) << c.name;
        EXPECT_FALSE(BootImageProblemText(c.problem, true).isEmpty());
    }
}

}  // namespace
}  // namespace kf
