// quorvel-txt2pdf: converts text files to PDF without a window, for scripts.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include "cli/options.h"
#include "engine/conversion.h"
#include "platform/console_messages.h"

namespace {

using namespace quorvel;

// Standard input copied into a temporary file, which the engine reads like any
// other. Only its owner may read it: standard input may hold anything.
class SpooledInput {
public:
    SpooledInput() {
        std::FILE* out = create();
        char buffer[65536];
        bool ok = true;
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            ok = ok && std::fwrite(buffer, 1, got, out) == got;
        ok = std::fclose(out) == 0 && ok && !std::ferror(stdin);
        if (!ok) {
            remove();
            throw std::runtime_error("Standard input could not be stored in '" + path_ + "'.");
        }
    }
    ~SpooledInput() { remove(); }
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;
    const std::string& path() const { return path_; }

private:
    std::FILE* create() {
        std::string name = (std::filesystem::temp_directory_path() / "quorvel-stdin-XXXXXX").string();
#ifdef _WIN32
        std::random_device random;
        name.replace(name.size() - 6, 6, std::to_string(random() % 1000000));
        std::FILE* out = std::fopen(name.c_str(), "wbx");
#else
        const int file = ::mkstemp(name.data());
        std::FILE* out = file < 0 ? nullptr : ::fdopen(file, "wb");
        if (file >= 0 && out == nullptr) ::close(file);
#endif
        path_ = name;
        if (out == nullptr) throw std::runtime_error("Standard input could not be stored in '" + path_ + "'.");
        return out;
    }

    void remove() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::string path_;
};

bool convertone(ConversionState& st, const Platform& pf, const cli::Options& o, const std::string& input) {
    const std::string output = o.output.empty() ? cli::defaultoutput(input) : o.output;
    std::unique_ptr<SpooledInput> spooled;
    std::string source = input;
    if (input == "-") {
        spooled = std::make_unique<SpooledInput>();
        if (!FileExists(pf.files, spooled->path())) {
            std::cerr << "Standard input is empty." << std::endl;
            return false;
        }
        source = spooled->path();
    }
    bool done = ConvertToPDF(st, pf, source, output, o.author, o.creator, o.keywords, o.subject, o.title, o.font,
                             o.size, o.rotation, o.pwidth, o.pheight);
    if (done && !o.quiet)
        std::cout << "Wrote '" << output << "' (" << st.pagecount << (st.pagecount == 1 ? " page" : " pages")
                  << ")." << std::endl;
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = quorvel::cli::parseoptions(argc, argv);
    if (!parsed.options) return parsed.exitcode;
    const auto& o = *parsed.options;

    ConsoleMessages messages;
    SystemClock clock;
    LocalFileAccess files;
    Platform pf{messages, clock, files};
    // One state for the whole run, as the window keeps one for its life.
    auto st = std::make_unique<ConversionState>();
    st->tabsize = o.tabsize;

    bool allconverted = true;
    for (const auto& input : o.inputs) {
        try {
            allconverted = convertone(*st, pf, o, input) && allconverted;
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            allconverted = false;
        }
    }
    return allconverted ? 0 : 1;
}
