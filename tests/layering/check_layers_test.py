#!/usr/bin/env python3
"""The include check on small trees: each case is one file with one include."""
import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

CASES = [
    # (file, included header, passes)
    ("screenbase/LMViewUitily.cpp", "account/login/LMLoginViewController.h", False),
    ("screenbase/LMBaseViewController.cpp", "hall/LMMainViewController.h", False),
    ("screenbase/LMViewUitily.cpp", "app/LMAppDelegate.h", False),
    ("widgets/LMButton.h", "room/LMGiftCellView.h", False),
    ("widgets/LMCustomSegmentedView.cpp", "screenbase/LMViewUitily.h", True),
    ("richtext/YXTextStyleParse.cpp", "widgets/LMImageCategory.h", False),
    ("richtext/YXTextStyle.cpp", "LumoraModel/model/LMUitily.h", True),
    ("textinput/XXYTextField.cpp", "showwall/LMRankShowPhotoCell.h", False),
    ("textinput/XXYTextField.cpp", "screenbase/LMManagerSeam.h", True),
    ("screenbase/LMBaseViewController.h", "textinput/XXYTextField.h", False),
    ("room/LMNewMediaViewController.cpp", "app/LMAppDelegate.h", False),
    ("hall/LMMainViewController.cpp", "screenbase/LMHotUserThemeOrder.h", True),
    ("account/login/LMLoginViewController.cpp", "textinput/XXYTextField.h", True),
    ("app/LMLeftViewController.cpp", "account/settings/LMSettingsViewController.h", True),
    ("platform/ui/View.cpp", "screenbase/LMViewUitily.h", False),
]


def check(path, header):
    with tempfile.TemporaryDirectory() as root:
        source = pathlib.Path(root) / path
        source.parent.mkdir(parents=True)
        source.write_text(f'#include "{header}"\n')
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(root)
        return status, out.getvalue()


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for path, header, passes in CASES:
            with self.subTest(path=path, header=header):
                status, out = check(path, header)
                if passes:
                    self.assertEqual((status, out), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(f"{path}:1:", out)
                    self.assertIn(header, out)


if __name__ == "__main__":
    unittest.main()
