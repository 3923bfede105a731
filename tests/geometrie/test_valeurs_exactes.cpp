// The kernel's results are fixed to the last bit: every value below was
// printed by tests/geometrie/valeurs_exactes.py, an independent transcription
// of the formulas, on inputs that are no binary fractions (marks at j/3 and
// j/7 of a piece with irrational-looking coefficients). A sum regrouped, a
// product reordered or a fused multiply-add changes some of them.
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>

using namespace kestrel;

namespace {

// Expected values at parameter t = j/nb on the piece built by piece(). In kMarques j runs from 0
// to nb inclusive, first for nb = 3 and then for nb = 7, so both ends of the piece are covered.
// The end rows of the two groups hold identical values, because 0/3 and 0/7 both give exactly 0.0,
// and 3/3 and 7/7 both give exactly 1.0.
struct Marque {
    int nb, j;
    // The tangent is the first derivative scaled to unit length. At t = 0 the derivative is (3.3,
    // 1/7, 0.2), whose length is about 3.309, so the first component is 3.3 / 3.309, about 0.997,
    // which is the 0x1.fe95...p-1 of the first row.
    tVct point, tangente;
    // Radius of curvature: the cubed length of the first derivative divided by the length of its
    // cross product with the second derivative. At t = 0 that is about 36.24 / 17.56 = 2.064,
    // stored as 0x1.081e...p+1.
    double rayon;
};

// Expected values for one arc of the pair that joins the marks t = (j-1)/nb and t = j/nb. Here j
// starts at 1, unlike in Marque, since it numbers a span and not a mark.
struct Element {
    // nb, j and rapport form the key of a row. They are compared with the loop variables of the
    // test, so that a row out of place is reported as such and not as a numerical difference.
    int nb, j;
    bool rapport;
    std::int32_t type;
    // The two arcs of a pair meet at the junction, so both of their rows store the same three
    // values for it. The centres differ.
    tVct centre, jonction;
    // In the first row of kElements the centre lies about 1.793 from the junction, and that
    // distance is the radius stored there (0x1.cafc...p+0).
    double rayon;
};

// clang-format off
const Marque kMarques[] = {
    {3, 0, {0x1.999999999999ap-4, 0x1.5555555555555p-1, -0x1.6666666666666p-1}, {0x1.fe95f8218925ap-1, 0x1.61a70b2c48d44p-5, 0x1.ef1d0fa465f60p-5}, 0x1.081ef7edc28b9p+1},
    {3, 1, {0x1.b9ffd04e61fc9p-1, 0x1.e229c5738bc92p-1, -0x1.3b45f165fc7adp-1}, {0x1.5fe2cc08125a3p-1, 0x1.6a830632ea293p-1, 0x1.4c659a090e59cp-3}, 0x1.4b8365f480c50p-1},
    {3, 2, {0x1.00a3f91b2f6e4p+0, 0x1.786611bdee209p+0, -0x1.f4bbde9fc57fap-2}, {-0x1.fed46d33ddeafp-3, 0x1.de3e5dbdb50fep-1, 0x1.05ab9f6bcb11dp-2}, 0x1.4b867a2e70180p-1},
    {3, 3, {0x1.2ef8a2666c317p-1, 0x1.f34c4b1df77d4p+0, -0x1.3bfc0a3cd1b47p-2}, {-0x1.b233eafbb09f3p-1, 0x1.d2897508aab2bp-2, 0x1.151ca29510e7cp-2}, 0x1.234386ea08064p+0},
    {7, 0, {0x1.999999999999ap-4, 0x1.5555555555555p-1, -0x1.6666666666666p-1}, {0x1.fe95f8218925ap-1, 0x1.61a70b2c48d44p-5, 0x1.ef1d0fa465f60p-5}, 0x1.081ef7edc28b9p+1},
    {7, 1, {0x1.043e1882c3110p-1, 0x1.77e03eb4945e5p-1, -0x1.563815e5e6ac8p-1}, {0x1.e58076740b3a9p-1, 0x1.362c250cb0bf4p-2, 0x1.864d9efbfbeacp-4}, 0x1.2e3307966c9edp+0},
    {7, 2, {0x1.969e1faad15a5p-1, 0x1.c27d9b15d573ap-1, -0x1.42a28b3d71cbap-1}, {0x1.8f5bf3d3cd571p-1, 0x1.37ca9a921a400p-1, 0x1.2716cdbdf96e7p-3}, 0x1.755a15c99faa7p-1},
    {7, 3, {0x1.ed4f8d5589594p-1, 0x1.148095ec928a3p+0, -0x1.2b332286b478bp-1}, {0x1.cb4ff51395212p-2, 0x1.be41c6095c5dbp-1, 0x1.951a7a5a068c1p-3}, 0x1.1ed7f95598cf0p-1},
    {7, 4, {0x1.05a753168b2bcp+0, 0x1.4f9f592f47dfep+0, -0x1.0f7737db5b688p-1}, {0x1.587e9b1e0ce68p-6, 0x1.f10efb3138b13p-1, 0x1.e942727f31c8dp-3}, 0x1.2510ea55987fbp-1},
    {7, 5, {0x1.f397aedba39efp-1, 0x1.8c84f80310fa9p+0, -0x1.ddf84eaa26a04p-2}, {-0x1.7abbfdc6db36fp-2, 0x1.c88418fe85789p-1, 0x1.0b694fc25c599p-2}, 0x1.65e93e4d4f583p-1},
    {7, 6, {0x1.a926ec0b5c798p-1, 0x1.c51b5317f419cp+0, -0x1.929e9a1b11c8dp-2}, {-0x1.52280e6ea53fcp-1, 0x1.66b0178912649p-1, 0x1.14acb8a5dd09bp-2}, 0x1.c8b9861e74f0ap-1},
    {7, 7, {0x1.2ef8a2666c317p-1, 0x1.f34c4b1df77d4p+0, -0x1.3bfc0a3cd1b47p-2}, {-0x1.b233eafbb09f3p-1, 0x1.d2897508aab2bp-2, 0x1.151ca29510e7cp-2}, 0x1.234386ea08064p+0},
};

// The order of the rows is part of the data, because the test walks them with a running index: nb
// = 3 then 7, j rising from 1 to nb, BiArc before BiArcRapport, first arc before second. Counting
// from zero, a row for nb = 7 sits at 12 + 4(j-1) + 2 * rapport + arc, so the second BiArcRapport
// arc of span 2 is row 12 + 4 + 2 + 1 = 19.
const Element kElements[] = {
    {3, 1, 0, 1, {0x1.40550c59f25b8p-7, 0x1.38cf760dfe6ddp+1, -0x1.ec3d7f67a391ap-2}, {0x1.076bd0821a52ap-1, 0x1.77aa98c0493cap-1, -0x1.565d61f66b26cp-1}, 0x1.cafc7f2e47cbfp+0},
    {3, 1, 0, 1, {0x1.284c83dc1bc32p-2, 0x1.7ac1b26c7b450p+0, -0x1.102500a3bfad0p-1}, {0x1.076bd0821a52ap-1, 0x1.77aa98c0493cap-1, -0x1.565d61f66b26cp-1}, 0x1.95002679ddca3p-1},
    {3, 1, 1, 1, {0x1.889ac3d7ce090p-6, 0x1.100b325a00320p+1, -0x1.f2fd72fb46e26p-2}, {0x1.68d5723b9a28fp-1, 0x1.a669e4fc47947p-1, -0x1.499319ad6ef3dp-1}, 0x1.79df2ce088bc0p+0},
    {3, 1, 1, 1, {0x1.b2ca396d69b67p-2, 0x1.59dde2dce7558p+0, -0x1.1668bc1859f00p-1}, {0x1.68d5723b9a28fp-1, 0x1.a669e4fc47947p-1, -0x1.499319ad6ef3dp-1}, 0x1.3565544e01cc7p-1},
    {3, 2, 0, 1, {0x1.c80db6a920bf0p-2, 0x1.53e0d9677da79p+0, -0x1.0f2e9ab8ea541p-1}, {0x1.00c2fc1f50148p+0, 0x1.30691e77b4276p+0, -0x1.1e64450b4afa8p-1}, 0x1.2691e5e172cfap-1},
    {3, 2, 0, 1, {0x1.c303481f1979cp-2, 0x1.51314647e92e0p+0, -0x1.e947a3df985f0p-2}, {0x1.00c2fc1f50148p+0, 0x1.30691e77b4276p+0, -0x1.1e64450b4afa8p-1}, 0x1.2a523b72d3692p-1},
    {3, 2, 1, 1, {0x1.c80dbafd9add5p-2, 0x1.53e0da28cee82p+0, -0x1.0f2eaa7a820f0p-1}, {0x1.00c2e6eb81bc9p+0, 0x1.3068ce09e482dp+0, -0x1.1e646b9f0b4d2p-1}, 0x1.2691e2f675849p-1},
    {3, 2, 1, 1, {0x1.c3034845ee53ap-2, 0x1.51314872db776p+0, -0x1.e947c36bb42d3p-2}, {0x1.00c2e6eb81bc9p+0, 0x1.3068ce09e482dp+0, -0x1.1e646b9f0b4d2p-1}, 0x1.2a5239eed8e4bp-1},
    {3, 3, 0, 1, {0x1.40b0a2b06f692p-2, 0x1.452f17c09548ap+0, -0x1.b8e85495f2f50p-2}, {0x1.b2515847ba3b5p-1, 0x1.c050c8c9d7a3ap+0, -0x1.99adc29edaaa0p-2}, 0x1.70b6efe6c6d44p-1},
    {3, 3, 0, 1, {0x1.63c9926411de0p-4, 0x1.06c5db2e140bcp+0, -0x1.574e40e8527e5p-2}, {0x1.b2515847ba3b5p-1, 0x1.c050c8c9d7a3ap+0, -0x1.99adc29edaaa0p-2}, 0x1.0d9f41d878700p+0},
    {3, 3, 1, 1, {0x1.67f2770c43366p-2, 0x1.48a4ba059bd38p+0, -0x1.c52bd429b7dc5p-2}, {0x1.cd3150c68b6e1p-1, 0x1.aea43e03d5489p+0, -0x1.b2f1c177cb902p-2}, 0x1.5b895da9ad3a8p-1},
    {3, 3, 1, 1, {0x1.b5685d4774e48p-4, 0x1.1271ae814bb72p+0, -0x1.65f53651f87aep-2}, {0x1.cd3150c68b6e1p-1, 0x1.aea43e03d5489p+0, -0x1.b2f1c177cb902p-2}, 0x1.011074c5bd40ep+0},
    {7, 1, 0, 1, {0x1.bfdcc34c84ac0p-9, 0x1.47d86171bf3f4p+1, -0x1.d6b6ed94b6aabp-2}, {0x1.3a0e9c19367d4p-2, 0x1.5fac9aae81870p-1, -0x1.5f3d4c5d86e36p-1}, 0x1.e988e7f521b2cp+0},
    {7, 1, 0, 1, {0x1.8cd410bbd3950p-4, 0x1.f803d5cdfff72p+0, -0x1.ff25bb2c1ff84p-2}, {0x1.3a0e9c19367d4p-2, 0x1.5fac9aae81870p-1, -0x1.5f3d4c5d86e36p-1}, 0x1.4ff783a940cbfp+0},
    {7, 1, 1, 1, {0x1.ef3b0a3feb1b0p-8, 0x1.3c717b4afa090p+1, -0x1.db8144c111d34p-2}, {0x1.72c379245a752p-2, 0x1.64e3c16c83c7fp-1, -0x1.5cf7dfa66595dp-1}, 0x1.d2bd72a34b743p+0},
    {7, 1, 1, 1, {0x1.e98e4cab415c8p-4, 0x1.e65684ccaf670p+0, -0x1.028910e53d904p-1}, {0x1.72c379245a752p-2, 0x1.64e3c16c83c7fp-1, -0x1.5cf7dfa66595dp-1}, 0x1.3d547a78e6725p+0},
    {7, 2, 0, 1, {0x1.529f7d210b4acp-3, 0x1.c25fa25069f08p+0, -0x1.075bdcb1520a1p-1}, {0x1.50f00cbdd005cp-1, 0x1.96cd731c18b3ap-1, -0x1.4d71bfaafce6ep-1}, 0x1.1786b06083e37p+0},
    {7, 2, 0, 1, {0x1.3442f31dbfd92p-2, 0x1.7ce24da8eaea6p+0, -0x1.0f67a31d0615ep-1}, {0x1.50f00cbdd005cp-1, 0x1.96cd731c18b3ap-1, -0x1.4d71bfaafce6ep-1}, 0x1.9410650fa6d84p-1},
    {7, 2, 1, 1, {0x1.6b0c629d2976ap-3, 0x1.b8f2bc25a8728p+0, -0x1.0833c335a0ca1p-1}, {0x1.62092d68d54bdp-1, 0x1.9ff9c66940a87p-1, -0x1.4b12ce5e9e335p-1}, 0x1.0da90fc45ba1ap+0},
    {7, 2, 1, 1, {0x1.48fd0bbeed141p-2, 0x1.765bc3f20ff59p+0, -0x1.1058ecc26579bp-1}, {0x1.62092d68d54bdp-1, 0x1.9ff9c66940a87p-1, -0x1.4b12ce5e9e335p-1}, 0x1.836a9cb2b8297p-1},
    {7, 3, 0, 1, {0x1.76cd65335dd4dp-2, 0x1.67bec16b7a16dp+0, -0x1.10d40a474d298p-1}, {0x1.c7ad386857ea0p-1, 0x1.f138a890cc51fp-1, -0x1.37d7d89d7ec3bp-1}, 0x1.5e9135d837092p-1},
    {7, 3, 0, 1, {0x1.cd8ed0eda9c96p-2, 0x1.54ae7e88a24e0p+0, -0x1.0d77cef13c1c7p-1}, {0x1.c7ad386857ea0p-1, 0x1.f138a890cc51fp-1, -0x1.37d7d89d7ec3bp-1}, 0x1.25bd4dc864f75p-1},
    {7, 3, 1, 1, {0x1.7b9b135ffd9afp-2, 0x1.662df3afc7fb6p+0, -0x1.109880bd720bbp-1}, {0x1.cd42101aa906ep-1, 0x1.f80408f917172p-1, -0x1.364ab25b2d780p-1}, 0x1.5ab256ab1dcb1p-1},
    {7, 3, 1, 1, {0x1.d3ec840a6d654p-2, 0x1.53d5fab61a990p+0, -0x1.0d3b813f76371p-1}, {0x1.cd42101aa906ep-1, 0x1.f80408f917172p-1, -0x1.364ab25b2d780p-1}, 0x1.222e118435ae7p-1},
    {7, 4, 0, 1, {0x1.e37047458eadcp-2, 0x1.5165489b91369p+0, -0x1.09517dffb47d1p-1}, {0x1.0189ec7ec1fd2p+0, 0x1.3146e4b369190p+0, -0x1.1dfbb8e83384ap-1}, 0x1.199059bba44abp-1},
    {7, 4, 0, 1, {0x1.dbd2a188caaccp-2, 0x1.508a0ae988097p+0, -0x1.fb9885f2e4280p-2}, {0x1.0189ec7ec1fd2p+0, 0x1.3146e4b369190p+0, -0x1.1dfbb8e83384ap-1}, 0x1.1df2b454628cep-1},
    {7, 4, 1, 1, {0x1.e37af45978f67p-2, 0x1.5165b58bb8d12p+0, -0x1.096158d7a20eap-1}, {0x1.0175396f6a554p+0, 0x1.30f5b7fbed4f2p+0, -0x1.1e21cb4667e9bp-1}, 0x1.198a0aea8e323p-1},
    {7, 4, 1, 1, {0x1.dbdc36a3a4714p-2, 0x1.508bee52ac020p+0, -0x1.fbb80fb84e2dcp-2}, {0x1.0175396f6a554p+0, 0x1.30f5b7fbed4f2p+0, -0x1.1e21cb4667e9bp-1}, 0x1.1decf95ca077fp-1},
    {7, 5, 0, 1, {0x1.bf3a903bbd200p-2, 0x1.4fc0d54c805c7p+0, -0x1.ec4d95a3495cep-2}, {0x1.02e3ef8dbf75ap+0, 0x1.6eb65183528acp+0, -0x1.ff2bdc5a6b608p-2}, 0x1.2cc299ec7bb75p-1},
    {7, 5, 0, 1, {0x1.6da040679fb72p-2, 0x1.49687b5b2a063p+0, -0x1.cab798a169052p-2}, {0x1.02e3ef8dbf75ap+0, 0x1.6eb65183528acp+0, -0x1.ff2bdc5a6b608p-2}, 0x1.582d3e9c52dd0p-1},
    {7, 5, 1, 1, {0x1.c34f19af71372p-2, 0x1.4fd5045277413p+0, -0x1.edf19afa39202p-2}, {0x1.03730d410e88dp+0, 0x1.6bac3a7c92cf0p+0, -0x1.013326ba3a793p-1}, 0x1.2aa8bc236a36ep-1},
    {7, 5, 1, 1, {0x1.71807793f5dd2p-2, 0x1.49ef3ce5eb68ep+0, -0x1.cc6abb4cc4f52p-2}, {0x1.03730d410e88dp+0, 0x1.6bac3a7c92cf0p+0, -0x1.013326ba3a793p-1}, 0x1.55f5b00c27860p-1},
    {7, 6, 0, 1, {0x1.39f35cd0199d2p-2, 0x1.42a6506897f26p+0, -0x1.b79a29c4c5b7dp-2}, {0x1.d384e65189c90p-1, 0x1.aa814d99fd7bcp+0, -0x1.b89d7c4ce0a08p-2}, 0x1.759b29887ce39p-1},
    {7, 6, 0, 1, {0x1.a5bc05223c308p-3, 0x1.2e18f633aa759p+0, -0x1.8f81039509ebep-2}, {0x1.d384e65189c90p-1, 0x1.aa814d99fd7bcp+0, -0x1.b89d7c4ce0a08p-2}, 0x1.b7d0b3d0e79aep-1},
    {7, 6, 1, 1, {0x1.40bf38d9263cap-2, 0x1.4386b3d301f05p+0, -0x1.b9f28cf017740p-2}, {0x1.d7f53c6eacf9fp-1, 0x1.a70c54dcf1e93p+0, -0x1.bd2e2cf900ab6p-2}, 0x1.71bcdcf90ac94p-1},
    {7, 6, 1, 1, {0x1.b0d293d5071dcp-3, 0x1.2fa5ab2f3cf72p+0, -0x1.9206161fb94eap-2}, {0x1.d7f53c6eacf9fp-1, 0x1.a70c54dcf1e93p+0, -0x1.bd2e2cf900ab6p-2}, 0x1.b3ab5ae6f9093p-1},
    {7, 7, 0, 1, {0x1.415d3af41ffd0p-3, 0x1.20452d0bd78a0p+0, -0x1.7ac5191a5c863p-2}, {0x1.6fd11bd10a620p-1, 0x1.dea778dac83b7p+0, -0x1.6751b251f0894p-2}, 0x1.dd338c05739a0p-1},
    {7, 7, 0, 1, {0x1.16460854a2720p-4, 0x1.f9bcbb1d9026bp-1, -0x1.5155d851ff8c4p-2}, {0x1.6fd11bd10a620p-1, 0x1.dea778dac83b7p+0, -0x1.6751b251f0894p-2}, 0x1.1899e6031f35dp+0},
    {7, 7, 1, 1, {0x1.4e9635a7a2a4cp-3, 0x1.22101cde6e0c4p+0, -0x1.7d33bc1d099edp-2}, {0x1.772821fe8c96ap-1, 0x1.dbd28ad93c922p+0, -0x1.6c90011dc75c6p-2}, 0x1.d84e8970f1af8p-1},
    {7, 7, 1, 1, {0x1.27b544937a500p-4, 0x1.fe90603c623a3p-1, -0x1.53edbdad5471fp-2}, {0x1.772821fe8c96ap-1, 0x1.dbd28ad93c922p+0, -0x1.6c90011dc75c6p-2}, 0x1.15f968a986c1ep+0},
};
// clang-format on

tSegment piece() {
    // The tables hold for exactly these twelve doubles. Changing a coefficient, even in its last
    // bit, means that both tables must be computed again.
    tSegment sg;
    // Coefficients go by rising power of t, with x, y, z together for each power. At t = 0 the
    // first triple alone remains, hence the point (0.1, 2/3, -0.7) in kMarques. At t = 1 each
    // coordinate is the sum of its four coefficients: for x, 0.1 + 3.3 - pi + 1/3 is about 0.5917,
    // or 0x1.2ef8...p-1.
    sg.sgCoefSW = {0.1,
                   2.0 / 3.0,
                   -0.7,
                   3.3,
                   1.0 / 7.0,
                   0.2,
                   -std::numbers::pi,
                   2.5,
                   std::sqrt(2.0) / 10,
                   1.0 / 3.0,
                   -std::numbers::e / 2,
                   0.05};
    return sg;
}

std::string hex(double v) {
    std::ostringstream s;
    // Hexadecimal output shows the full significand, so two values one bit apart print
    // differently, and the text can be compared by eye with the literals of the tables.
    // std::to_string would stop at six decimals.
    s << std::hexfloat << v;
    return s.str();
}

// Bit for bit, with the golden value in hexadecimal on failure.
void memesBits(double obtenu, double attendu, const std::string& quoi) {
    // Comparing the 64-bit patterns is stricter than ==: +0.0 and -0.0 count as different, while a
    // NaN matches a NaN with the same bits. EXPECT_DOUBLE_EQ would not do here, since it accepts
    // results a few units in the last place apart.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(obtenu), std::bit_cast<std::uint64_t>(attendu))
        << quoi << " : " << hex(obtenu) << " au lieu de " << hex(attendu);
}

// Checks the coordinates one at a time and adds the index to the label, so a failure names the one
// that moved. As the scalar check is not fatal, the remaining coordinates are still compared.
void memesBits(const tVct& obtenu, const tVct& attendu, const std::string& quoi) {
    for (int k = 0; k < 3; ++k) {
        memesBits(obtenu[k], attendu[k], quoi + "[" + std::to_string(k) + "]");
    }
}

} // namespace

TEST(ValeursExactes, EvaluationDesPieces) {
    const tSegment sg = piece();
    for (const auto& m : kMarques) {
        // Both casts matter, since j / nb in integers would give 0 for any j below nb. A single
        // division per mark also avoids the rounding that repeated steps of 1/nb would build up.
        const double t = double(m.j) / double(m.nb);
        const std::string quoi = "t = " + std::to_string(m.j) + "/" + std::to_string(m.nb);
        memesBits(ptOnSegment(sg, t), m.point, "point, " + quoi);
        memesBits(ptTangte(sg, t), m.tangente, "tangente, " + quoi);
        // ptTangteBalise is held to the same expected values as ptTangte, so a change to one of
        // them that moves a bit must leave the two in agreement.
        memesBits(ptTangteBalise(sg, t), m.tangente, "tangente de balise, " + quoi);
        memesBits(ptRayon(sg, t), m.rayon, "rayon, " + quoi);
    }
}

TEST(ValeursExactes, BiArcEtBiArcRapport) {
    const tSegment sg = piece();
    // Position in kElements. It is declared outside the loops and not reset, because the table is
    // one flat list for all the combinations.
    std::size_t i = 0;
    for (int nb : {3, 7}) {
        for (int j = 1; j <= nb; ++j) {
            // The end of one span and the start of the next come from the same division, so
            // neighbouring spans share their mark to the last bit.
            const double t0 = double(j - 1) / double(nb), t1 = double(j) / double(nb);
            // These inputs come from the kernel itself and not from a table. The marks used here
            // all appear in kMarques, so if both tests fail, the evaluation of the piece is the
            // first place to look.
            const tVct P0 = ptOnSegment(sg, t0), T0 = ptTangte(sg, t0);
            const tVct P1 = ptOnSegment(sg, t1), T1 = ptTangte(sg, t1);
            // false has to come first to match the order of the rows.
            for (bool rapport : {false, true}) {
                tElemArc e[2];
                if (rapport) {
                    // This variant also takes the radius of curvature at both ends, and its
                    // junction lands elsewhere: on span 1/3 its x is about 0.705, against 0.514
                    // for BiArc.
                    BiArcRapport(e[0], e[1], P0, T0, P1, T1, ptRayon(sg, t0), ptRayon(sg, t1));
                } else {
                    BiArc(e[0], e[1], P0, T0, P1, T1);
                }
                for (int k = 0; k < 2; ++k, ++i) {
                    // The bound is checked before the row is read. It is an ASSERT so that the
                    // test stops there and does not index past the table.
                    ASSERT_LT(i, std::size(kElements));
                    const Element& g = kElements[i];
                    // The three key checks are fatal too: once the index and the loops disagree,
                    // the later comparisons would be made against the wrong rows and only add
                    // noise.
                    ASSERT_EQ(g.nb, nb);
                    ASSERT_EQ(g.j, j);
                    ASSERT_EQ(g.rapport, rapport);
                    const std::string quoi = std::string(rapport ? "BiArcRapport" : "BiArc") + " " +
                                             std::to_string(j) + "/" + std::to_string(nb) +
                                             (k == 0 ? ", premier" : ", second");
                    EXPECT_EQ(e[k].elmType, g.type) << quoi;
                    memesBits(e[k].elmCtre, g.centre, quoi + ", centre");
                    memesBits(e[k].elmJonction, g.jonction, quoi + ", jonction");
                    // The outer end has no column in the table. It must be the input point
                    // unchanged, bit for bit: P0 for the first arc and P1 for the second.
                    memesBits(e[k].elmExt, k == 0 ? P0 : P1, quoi + ", extrémité");
                    memesBits(e[k].elmRay, g.rayon, quoi + ", rayon");
                }
            }
        }
    }
    // Catches rows left over at the end, which would otherwise go unchecked without a word. The
    // loops consume (3 + 7) spans * 2 variants * 2 arcs = 40 rows.
    EXPECT_EQ(i, std::size(kElements));
}
