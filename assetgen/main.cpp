// lumenfold-assets: paints every picture and the icon, writes the animation
// file, composes the music, synthesises the sound effects and draws the world
// map into one folder.

#include "assetgen/Generator.hpp"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Generates Lumenfold's pictures, icon, animation, music, sound effects and world map"};
    std::string outdir;
    std::string preview;
    app.add_option("OUTDIR", outdir, "Folder to write the assets into (created when missing)")->required();
    app.add_option("--preview", preview, "Also write a labelled contact sheet of every picture to this PNG");
    CLI11_PARSE(app, argc, argv);
    try {
        LUM::AssetGen::Generator generator(outdir, std::cout);
        generator.run();
        if (!preview.empty()) {
            generator.writePreview(preview);
        }
    } catch (const std::exception& error) {
        std::cerr << "lumenfold-assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
