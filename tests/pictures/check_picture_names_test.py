#!/usr/bin/env python3
"""The picture-name check on small trees: each case is a few source files and a bundle, and
the pictures the check must find missing."""
import contextlib
import io
import pathlib
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_picture_names  # noqa: E402

# The category's lookup as the program has it: the name with ".png" added.
CATEGORY = """
ui::ImagePtr imageWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    return ui::Image::named(name + ".png");
}
ui::ImagePtr imageWithName(const std::string& name, const std::string& type) {
    return ui::Image::fromBundleFile(name + "." + type);
}
"""

CASES = [
    # (what, {file: text}, bundle files, missing pictures)
    ("a literal found and one missing",
     {"room/a.cpp": 'void f() { v->setImage(ui::Image::named("here.png")); v->setImage(ui::Image::named("gone")); }'},
     ["here.png"], {"gone.png"}),
    ("an extension given to a lookup that adds one",
     {"widgets/c.cpp": CATEGORY, "room/a.cpp": 'void f() { LMImageCategory::imageWithName("icon.png"); }'},
     ["icon.png"], {"icon.png.png"}),
    ("both branches of a conditional",
     {"room/a.cpp": 'void f(bool on) { b->setImage(ui::Image::named(on ? "on.png" : "off.png")); }'},
     ["on.png"], {"off.png"}),
    ("a name handed through two functions, an empty one asks for nothing",
     {"widgets/c.cpp": CATEGORY,
      "screenbase/n.cpp": """
void Nav::setUpRightItem(const std::string& title, const std::string& imageString, Selector selector) {
    ui::ImagePtr picture = !imageString.empty() ? LMImageCategory::imageWithName(imageString) : nullptr;
}""",
      "showwall/s.cpp": """
void Board::viewDidLoad() {
    nav->setUpRightItem("", "review_button", [](ui::ViewController& top) {});
    nav->setUpRightItem("完成", "", {});
}"""},
     [], {"review_button.png"}),
    ("a constant, a local variable and a brace list",
     {"hall/h.cpp": """
namespace { constexpr const char* kPlaceholder = "holder.png"; }
void Cell::show(bool tall, int i) {
    const char* back = tall ? "tall" : "short";
    a->setImage(ui::Image::named(kPlaceholder));
    b->setImage(ui::Image::named(back));
    const char* const marks[] = {"mark_a", "mark_b"};
    c->setImage(ui::Image::named(marks[i]));
}"""},
     ["holder.png", "tall.png", "mark_a.png"], {"short.png", "mark_b.png"}),
    ("a numbered set from 1 without a gap",
     {"screenbase/b.cpp": 'void f() { for (int i = 1; i <= 4; ++i) ui::Image::named("state" + std::to_string(i) + ".png"); }'},
     ["state1.png", "state2.png", "state3.png", "state4.png"], set()),
    ("a numbered set with a gap",
     {"screenbase/b.cpp": 'void f(int i) { ui::Image::named("state" + std::to_string(i) + ".png"); }'},
     ["state1.png", "state2.png", "state4.png"], {"state<n>.png (numbers 3 missing)"}),
    ("a numbered set the bundle lacks",
     {"screenbase/b.cpp": 'void f(int i) { ui::Image::named("state" + std::to_string(i) + ".png"); }'},
     ["states.png"], {"state<n>.png"}),
    ("a set of levels lacking its top level, though numbered from 1 without a gap",
     {"room/u.cpp": 'void f(int peer) { ui::Image::named("Icon_peer" + std::to_string(peer) + ".png"); }'},
     [f"Icon_peer{n}.png" for n in range(1, 6)], {"Icon_peer<n>.png (levels 6 missing)"}),
    ("a set of levels the bundle holds whole, and one lacking two levels",
     {"room/u.cpp": """
void f(int peer, int vip) {
    ui::Image::named("Icon_peer" + std::to_string(peer));
    ui::Image::named("Purple_show_star" + std::to_string(vip - 127) + ".png");
}"""},
     [f"Icon_peer{n}.png" for n in range(1, 7)] + [f"Purple_show_star{n}.png" for n in (1, 2, 4, 5, 6, 7, 8)],
     {"Purple_show_star<n>.png (levels 3, 9 missing)"}),
    ("a format filled by a helper",
     {"room/t.cpp": """
namespace {
std::string numbered(const char* pattern, int n) {
    char name[48];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}
}
void Tabs::make(int index) { button->setImage(ui::Image::named(numbered("tab%d", index))); }"""},
     ["tab2.png"], {"tab<n>.png (numbers 1 missing)"}),
    ("a picture file named by the model, a comment names none",
     {"LumoraModel/model/m.cpp": """
// ui::Image::named("ghost.png") in a comment; "ghost2.png" too
std::string Item::icon() const { return fromID() != 0 ? "Icon_room.png" : "Icon_system.png"; }
std::string Item::level() const { return "Icon_vip" + std::to_string(vip()) + ".png"; }
std::string Item::upload() const { return std::to_string(ID()) + "_photo.png"; }"""},
     ["Icon_room.png", "Icon_vip1.png"], {"Icon_system.png"}),
    ("only the file at scale 2: the named lookup takes it, a file read by its name does not",
     {"widgets/c.cpp": CATEGORY,
      "room/a.cpp": 'void f() { ui::Image::named("sharp"); LMImageCategory::imageWithName("crisp", "png"); }'},
     ["sharp@2x.png", "crisp@2x.png"], {"crisp.png"}),
]


def run(files, bundle):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        (root / "resources" / "images").mkdir(parents=True)
        for name in bundle:
            (root / "resources" / "images" / name).write_bytes(b"")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_picture_names.main(root)
        return status, out.getvalue()


class CheckPictureNamesTest(unittest.TestCase):
    def test_cases(self):
        for what, files, bundle, expected in CASES:
            with self.subTest(what):
                status, out = run(files, bundle)
                found = set(re.findall(r"^no bundle picture (.+), asked for at .+:\d+", out, re.M))
                self.assertEqual(found, expected, out)
                self.assertEqual(status, 1 if expected else 0)

    def test_says_where_a_name_is_asked_for(self):
        status, out = run({"room/a.cpp": 'void f() {\n  ui::Image::named("gone.png");\n}\n'
                                         'void g() { ui::Image::named("gone.png"); }\n'}, [])
        self.assertEqual(status, 1)
        self.assertEqual(out, "no bundle picture gone.png, asked for at room/a.cpp:2, room/a.cpp:4\n")


if __name__ == "__main__":
    unittest.main()
