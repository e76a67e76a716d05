// Prints the file store's figures beside command-line baselines on the same data:
// open + stamp of a 25 MiB drawing vs `sha256sum`, save of 25 MiB vs `cp` + `sync`,
// and the drawing search over 20,000 files vs `find`. Target: within 1.5× of each.
// `--ui`: the UI thread's longest stall while saving instead (ui_stall.cpp).

#include "files/drawing_search.h"
#include "files/drawing_store.h"
#include "files/files.h"
#include "drawing_text.h"
#include "ui_stall.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmark;
using bench::drawing_text;

namespace {

double median_ms(int runs, std::function<void()> const& work)
{
    work(); // warm the page cache and the code
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void shell(std::string const& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void row(char const* what, double ours, char const* baseline_name, double baseline)
{
    double ratio = ours / baseline;
    std::printf("%-34s %9.1f ms   %-22s %9.1f ms   %5.2fx %s\n", what, ours, baseline_name, baseline, ratio, ratio <= 1.5 ? "ok" : "OVER TARGET");
}

}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--ui")
        return bench::run_ui_stall_bench();
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    auto base = fs::temp_directory_path() / ("quillmark-files-bench-" + std::to_string(::getpid()));
    fs::create_directories(base);
    files::Files store;

    // 1. open + stamp of 25 MiB
    auto drawing = base / "big.quillmark";
    auto text = drawing_text(26'214'400);
    std::ofstream(drawing, std::ios::binary) << text;
    double open_ms = median_ms(runs, [&] {
        auto opened = files::open_chosen_drawing(store, drawing);
        if (opened.is_error())
            std::exit((std::fprintf(stderr, "%s\n", opened.error().message.c_str()), 1));
    });
    double sha_ms = median_ms(runs, [&] { shell("sha256sum '" + drawing.string() + "' >/dev/null"); });

    // 2. save of 25 MiB (stamp check, atomic replace, flush)
    auto stamp = files::stamp_of(text);
    std::string edited = text;
    double save_ms = median_ms(runs, [&] {
        edited[100] = edited[100] == 'a' ? 'b' : 'a';
        auto saved = files::save_open_drawing(store, drawing, stamp, edited);
        if (saved.is_error())
            std::exit((std::fprintf(stderr, "%s\n", saved.error().message.c_str()), 1));
        stamp = saved->stamp;
    });
    auto copy_source = base / "source.quillmark";
    std::ofstream(copy_source, std::ios::binary) << text;
    double cp_ms = median_ms(runs, [&] { shell("cp '" + copy_source.string() + "' '" + (base / "copy.quillmark").string() + "' && sync"); });

    // 3. search over 20,000 files: 400 folders of 50, four levels deep
    auto tree = base / "tree";
    int made = 0;
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 10; ++c) {
                auto folder = tree / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / ("c" + std::to_string(c));
                fs::create_directories(folder);
                for (int i = 0; i < 50; ++i, ++made) {
                    auto name = (i % 2 ? "sketch-" : "notes-") + std::to_string(made) + (i % 5 == 0 ? ".txt" : ".quillmark");
                    std::ofstream(folder / name) << "{}";
                }
            }
        }
    }
    // Few matches, so both walks cover the whole tree.
    std::string needle = "sketch-1999";
    std::size_t found = 0;
    double search_ms = median_ms(runs, [&] { found = files::walk_for_drawings({ tree }, needle).size(); });
    double find_ms = median_ms(runs, [&] { shell("find '" + tree.string() + "' -iname '*" + needle + "*' >/dev/null"); });

    std::printf("file store, median of %d runs (%d files in the search tree, %zu matches)\n", runs, made, found);
    row("open + stamp, 25 MiB", open_ms, "sha256sum", sha_ms);
    row("save with stamp check, 25 MiB", save_ms, "cp + sync", cp_ms);
    row("find_drawings walk, 20,000 files", search_ms, "find -iname", find_ms);

    fs::remove_all(base);
    return 0;
}
