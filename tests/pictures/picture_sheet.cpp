// picture_sheet folder [name-part...]: draws every picture of the table (or those whose
// file name contains one of the name parts) into contact sheets folder/sheet-NN.png, each
// picture enlarged to its cell over a checkerboard, with its name and size under it.
#include "resources/images/generator/PictureWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A sheet is 6 x 150 = 900 wide and 5 x (150 + 28) = 890 high. kLabel is the strip under each
// cell, which has to hold both text lines.
constexpr int kColumns = 6, kRows = 5, kCell = 150, kLabel = 28;

// Lays two greys in squares of 10, so that transparent parts of a picture show up. The squares at
// the right and bottom edges are cut to the area: 142 wide gives 14 full squares and one of 2.
void checkerboard(ui::Canvas& canvas, const ui::Rect& area) {
    for (int y = 0; y * 10 < area.height(); ++y)
        for (int x = 0; x * 10 < area.width(); ++x) {
            canvas.setFillColor((x + y) % 2 ? ui::Color::white(0.62) : ui::Color::white(0.5));
            canvas.fillRect(ui::Rect(area.x() + x * 10, area.y() + y * 10, std::min(10.0, area.width() - x * 10),
                                     std::min(10.0, area.height() - y * 10)));
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture_sheet folder [name-part...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Holds addresses of table entries, not copies, so the table has to outlive the drawing below.
    std::vector<const pictures::Picture*> chosen;
    for (const auto& picture : pictures::pictureTable()) {
        // Without name parts everything is wanted. Otherwise one matching part is enough, case
        // counts, and the loop stops at the first match, so a picture is added once.
        bool wanted = argc == 2;
        for (int i = 2; i < argc && !wanted; ++i) wanted = picture.file.find(argv[i]) != std::string::npos;
        if (wanted) chosen.push_back(&picture);
    }
    const size_t perSheet = kColumns * kRows;
    // Sheets count from 1. If nothing was chosen the loop does not run: no file is written and the
    // program still ends with 0.
    for (size_t first = 0, sheet = 1; first < chosen.size(); first += perSheet, ++sheet) {
        ui::Canvas canvas(ui::Size{kColumns * kCell, kRows * (kCell + kLabel)});
        canvas.setFillColor(ui::Color::white(0.95));
        canvas.fillRect(ui::Rect(0, 0, kColumns * kCell, kRows * (kCell + kLabel)));
        for (size_t i = first; i < std::min(chosen.size(), first + perSheet); ++i) {
            const auto& picture = *chosen[i];
            // Both divisions are on whole numbers: the ninth picture of a sheet (offset 8) gets
            // column 2 and row 1, so x = 300 and y = 178.
            const double x = (i - first) % kColumns * kCell, y = (i - first) / kColumns * (kCell + kLabel);
            const ui::Rect cell(x + 4, y + 4, kCell - 8, kCell - 8);
            checkerboard(canvas, cell);
            // An animated picture is shown by its first frame only.
            const auto image = pictures::renderFrames(picture).front();
            // Enlarges at most 8 times and shrinks what is larger than the cell, keeping
            // proportions. The cell is 142 wide: a 16 x 16 picture is held at 8 and drawn 128
            // wide, a 284 x 284 one gets 0.5.
            const double zoom = std::min({8.0, cell.width() / picture.width, cell.height() / picture.height});
            const double w = picture.width * zoom, h = picture.height * zoom;
            canvas.drawImage(*image, ui::Rect(cell.x() + (cell.width() - w) / 2, cell.y() + (cell.height() - h) / 2, w, h));
            canvas.setFillColor(ui::Color::blackColor());
            char size[32];
            std::snprintf(size, sizeof size, "%d x %d", picture.width, picture.height);
            // The two lines start at 148 and 161 and end at 175, inside the 178 of a row. A long
            // name is clipped rather than running into its neighbour.
            canvas.drawText(picture.file, ui::Rect(x, y + kCell - 2, kCell, 14), ui::Font::system(10), ui::LineBreakMode::Clip,
                            ui::TextAlignment::Center);
            canvas.drawText(size, ui::Rect(x, y + kCell + 11, kCell, 14), ui::Font::system(10), ui::LineBreakMode::Clip,
                            ui::TextAlignment::Center);
        }
        char name[32];
        std::snprintf(name, sizeof name, "sheet-%02zu.png", sheet);
        // The first failure ends the run, and sheets already written stay in the folder.
        if (!canvas.makeImage()->writePNG((folder / name).string())) {
            std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    // Rounds up to whole sheets: 31 pictures give (31 + 29) / 30 = 2.
    std::printf("%zu pictures on %zu sheets in %s\n", chosen.size(), (chosen.size() + perSheet - 1) / perSheet, folder.c_str());
    return 0;
}
