#pragma once
// Runs every painter and writer into one output folder, printing a line per
// group of files, and keeps the pictures for the contact sheet. Fails with an
// exception naming the file that could not be written.

#include "assetgen/Picture.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace LUM::AssetGen {

class Generator final {
public:
    Generator(std::string outdir, std::ostream& progress);

    void run();
    // The contact sheet of every picture made by run().
    void writePreview(const std::string& file) const;
    [[nodiscard]] const std::vector<Picture>& getPictures() const { return pictures; }

private:
    std::string outdir;
    std::ostream& progress;
    std::vector<Picture> pictures;
};

} // namespace LUM::AssetGen
