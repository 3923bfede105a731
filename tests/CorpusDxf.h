#pragma once
// The public drawings beside the repository (../shared/data/dxf). A developer
// without them may skip the tests that read them; in CI (CI set) their absence
// is a failure, so that a moved folder cannot turn those tests off unseen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kestrel::test {

inline const std::filesystem::path kCorpusDxf = KESTREL_CORPUS_DXF;

// True when the drawings are there; otherwise skips the test, or fails it in CI.
inline bool CorpusDxfPresent() {
    if (std::filesystem::is_directory(kCorpusDxf)) {
        return true;
    }
    const char* ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') {
        // A fatal failure, so that the test body does not run.
        [] { FAIL() << "corpus DXF absent en intégration continue : " << kCorpusDxf; }();
    } else {
        [] { GTEST_SKIP() << "corpus DXF absent : " << kCorpusDxf; }();
    }
    return false;
}

} // namespace kestrel::test
