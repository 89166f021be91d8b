// Remakes the golden results of the frame under tests/data/golden/ from the current
// implementation. Run it on purpose only, after a change that is meant to move the
// picture; GoldenSequence_test never writes them.
//
//   make_golden [DIR]      (default: the source tree's tests/data/golden)
#include "EglContext.h"
#include "GoldenSequence.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : VIVOR_GOLDEN_DIR;
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "make_golden: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    testsupport::Host host(&plugMain);
    std::vector<golden::FrameRecord> records;
    std::string error;
    std::vector<golden::FrameRecord> debris;
    if (!host.Initialise() || !golden::RunSequence(host, records, error) ||
        !golden::RunDebrisSequence(host, debris, error)) {
        std::fprintf(stderr, "make_golden: %s\n", error.c_str());
        return 1;
    }
    host.Deinitialise();
    mkdir(dir.c_str(), 0755);
    for (const golden::FrameRecord& record : records) {
        const std::string path = golden::RecordPath(dir, record.frame);
        if (!golden::WriteRecord(path, record)) {
            std::fprintf(stderr, "make_golden: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    for (const golden::FrameRecord& record : debris) {
        const std::string path = golden::DebrisRecordPath(dir, record.frame);
        if (!golden::WritePictureRecord(path, record)) {
            std::fprintf(stderr, "make_golden: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}
