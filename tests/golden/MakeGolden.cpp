// Remakes the golden results of the frame under tests/data/golden/ from the current
// implementation. Run it on purpose only, after a change that is meant to move the
// picture; GoldenSequence_test never writes them.
//
//   make_golden [--run plain|debris|relief] [DIR]   (default: every run, into the
//                                                    source tree's tests/data/golden)
//
// --run remakes one run's files and leaves the others as they are, so a new run can be
// recorded without touching the results the others were checked against.
#include "EglContext.h"
#include "GoldenSequence.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct Run {
    const char* name;
    bool (*run)(const testsupport::Host&, std::vector<golden::FrameRecord>&, std::string&);
    std::string (*path)(const std::string&, int);
    bool (*write)(const std::string&, const golden::FrameRecord&);
};

const Run kRuns[] = {
    {"plain", &golden::RunSequence, &golden::RecordPath, &golden::WriteRecord},
    {"debris", &golden::RunDebrisSequence, &golden::DebrisRecordPath, &golden::WritePictureRecord},
    {"relief", &golden::RunReliefSequence, &golden::ReliefRecordPath, &golden::WritePictureRecord},
};

} // namespace

int main(int argc, char** argv)
{
    std::string dir = VIVOR_GOLDEN_DIR;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) {
            only = argv[++i];
            bool known = false;
            for (const Run& run : kRuns) known = known || std::strcmp(run.name, only) == 0;
            if (!known) {
                std::fprintf(stderr, "make_golden: no run named \"%s\" (plain, debris or relief)\n", only);
                return 2;
            }
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: make_golden [--run plain|debris|relief] [DIR]\n");
            return 2;
        } else {
            dir = argv[i];
        }
    }

    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "make_golden: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    testsupport::Host host(&plugMain);
    if (!host.Initialise()) {
        std::fprintf(stderr, "make_golden: the module did not initialise\n");
        return 1;
    }
    mkdir(dir.c_str(), 0755);
    for (const Run& run : kRuns) {
        if (only && std::strcmp(run.name, only) != 0) continue;
        std::vector<golden::FrameRecord> records;
        std::string error;
        if (!run.run(host, records, error)) {
            std::fprintf(stderr, "make_golden: %s run: %s\n", run.name, error.c_str());
            return 1;
        }
        for (const golden::FrameRecord& record : records) {
            const std::string path = run.path(dir, record.frame);
            if (!run.write(path, record)) {
                std::fprintf(stderr, "make_golden: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("wrote %s\n", path.c_str());
        }
    }
    host.Deinitialise();
    return 0;
}
