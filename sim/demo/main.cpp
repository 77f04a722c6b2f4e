// Loads the DLL into the simulated machine, runs scenes and writes what the monitors show.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/loader/dll_image.h"
#include "sim/png.h"
#include "sim/program.h"
#include "sim/scenes/scene.h"

namespace {

// The parser writes straight into these fields, and the values here are the defaults that the help
// text shows.
struct Options {
    std::vector<std::string> scenes;
    std::string dll = Q770_DLL;
    std::string folder = Q770_PICTURE_FOLDER;
    bool list = false;
};

void ListScenes() {
    for (const sim::Scene& scene : sim::Scenes()) std::printf("%-12s %s\n", scene.name, scene.summary);
}

sim::Scene FindScene(const std::string& name) {
    for (const sim::Scene& scene : sim::Scenes()) {
        if (scene.name == name) return scene;
    }
    // The exception leaves ChooseScenes as well, so one unknown name stops the whole request.
    throw std::runtime_error{"there is no scene '" + name + "'; --list names them"};
}

// Without names this gives all scenes. Otherwise they come in the order asked for, and a name
// given twice yields its scene twice.
std::vector<sim::Scene> ChooseScenes(const std::vector<std::string>& names) {
    if (names.empty()) return {sim::Scenes().begin(), sim::Scenes().end()};
    std::vector<sim::Scene> scenes;
    std::ranges::transform(names, std::back_inserter(scenes), FindScene);
    return scenes;
}

// "1 call handed back", "2 calls handed back".
std::string Counted(int count, const std::string& noun, const std::string& rest = "") {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s") + rest;
}

void PrintCounters(const sim::Counters& counters) {
    const std::string counts[] = {
        Counted(counters.dwords, "dword"),
        Counted(counters.kicks, "kick"),
        Counted(counters.registerReads, "register read"),
        Counted(counters.registerWrites, "register write"),
        Counted(counters.allocations, "allocation"),
        Counted(counters.ioControls, "I/O control"),
        Counted(counters.handBacks, "call", " handed back"),
        "at most " + Counted(counters.stackBytes, "byte", " of the driver's own stack"),
    };
    std::string line;
    // The first count gets the indent and the later ones a comma, so the line needs no trimming at
    // the end.
    for (const std::string& count : counts) line += (line.empty() ? "  " : ", ") + count;
    std::puts(line.c_str());
}

void Show(const sim::Scene& scene, const sim::PeFile& dll, const std::filesystem::path& folder) {
    const sim::DllImage image{dll};
    std::printf("%s: %s\n", scene.name, scene.summary);
    // Pushes the title out before the scene runs, so that it is visible even if the scene ends the
    // process.
    std::fflush(stdout);

    const sim::SceneResult result = sim::RunScene(scene, image);
    PrintCounters(result.counters);
    for (std::size_t head = 0; head < result.monitors.size(); ++head) {
        const sim::Picture& picture = result.monitors[head];
        // A monitor without pixels gets no file, but the numbering still follows the head: if only
        // the second shows something, the file ends in -head1.png.
        if (picture.pixels.empty()) continue;
        const auto path = folder / (std::string{scene.name} + "-head" + std::to_string(head) + ".png");
        sim::WritePng(picture, path);
        std::printf("  %s (%dx%d)\n", path.c_str(), picture.width, picture.height);
    }
}

void ShowScenes(const Options& options) {
    // Done before the DLL is read, so a misspelt scene name is reported even when the DLL cannot
    // be loaded.
    const std::vector<sim::Scene> scenes = ChooseScenes(options.scenes);
    try {
        // The file is parsed once, and Show builds a new DllImage from it for each scene. Both
        // steps lie inside the try, so a BadImage from either is reported with the path of the
        // DLL.
        const sim::PeFile dll = sim::ParsePeFile(sim::ReadImageFile(options.dll));
        for (const sim::Scene& scene : scenes) Show(scene, dll, options.folder);
    } catch (const sim::BadImage& error) {
        throw std::runtime_error{"cannot load " + options.dll + ": " + error.what()};
    }
}

void Run(int argc, char** argv) {
    Options options;
    CLI::App app{"Runs Q770QXd.DLL on the simulated machine and writes what each monitor shows.", "demo"};
    app.add_option("SCENE", options.scenes, "The scenes to run; all by default")->type_name("");
    app.add_flag("--list", options.list, "Name the scenes and exit");
    app.add_option("--dll", options.dll, "The driver to load")->type_name("FILE")->capture_default_str();
    app.add_option("--out", options.folder, "Where SCENE-headN.png go")
        ->type_name("FOLDER")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return;
    }
    // Listing wins over scene names given with it, which are then not even checked.
    options.list ? ListScenes() : ShowScenes(options);
}

}  // namespace

int main(int argc, char** argv) {
    return sim::RunProgram("demo", [&] { Run(argc, argv); });
}
