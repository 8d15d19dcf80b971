#!/usr/bin/env python3
"""The meter's live page in headless Chromium.

    page_test.py [--artefacts DIR] -- COMMAND [ARG...]

COMMAND starts the server under test. Its first line of output holds the
page's address ("http://127.0.0.1:PORT/", as in the meter's "talvek:
serving http://127.0.0.1:PORT/"); then it publishes a cycle every few
hundred milliseconds. Each line the test writes to its input sets the
cycles that follow:

    ok READING SHOWN UNIT RANGE [FREQUENCY]
    no-data
    device-error
    restart   (the server stops for a moment and starts again at the
               same address)

The test closes its input at the end, and stops it if it does not end.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.by import By

from browser import SYMBOL_UNITS, Browser, millis, wait_for

ARGS = None


class LivePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = subprocess.Popen(ARGS.command, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
        first = cls.server.stdout.readline()
        address = re.search(r"http://\S+/", first)
        if not address:
            cls.server.kill()
            raise RuntimeError(f"the server gave no address: {first!r}")
        cls.url = address.group(0)
        cls.browser = Browser()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stdin.close()
        try:
            cls.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.server.kill()
            cls.server.wait()

    def setUp(self):
        self.send("ok 50.0 50 mT 100")
        self.driver.get(self.url)
        self.wait_for_reading("50")

    def tearDown(self):
        self.assertEqual([], self.browser.console_errors(), "errors in the browser's console")

    def send(self, line):
        self.server.stdin.write(line + "\n")
        self.server.stdin.flush()

    def get_json(self, path):
        with urllib.request.urlopen(self.url.rstrip("/") + path, timeout=10) as answer:
            return json.load(answer)

    def state(self):
        return self.browser.state()

    def wait_for_reading(self, shown):
        return wait_for(f"the page shows {shown}",
                        lambda: (s := self.state())["reading"] == shown and s)

    def shown_cycle(self, state):
        """The server's cycle that the page shows last."""
        last = state["times"][-1]
        for cycle in reversed(self.get_json("/api/v1/history")["cycles"]):
            if millis(cycle["time"]) == last:
                return cycle
        self.fail(f"no cycle of the server at the page's last time {last}")

    def test_the_last_cycle_is_shown_as_the_server_has_it(self):
        for command, unit, frequency in (("ok 72.5 72.5 ~mV 200 50Hz", "~mV", "50Hz"),
                                         ("ok 3.1 3.1 ~V 5000", "~V", None),
                                         ("ok 50.0 50 mT 100", "mT", None)):
            with self.subTest(command=command):
                self.send(command)
                shown = command.split()[2]
                state = self.wait_for_reading(shown)
                cycle = self.shown_cycle(state)
                self.assertEqual(cycle["shown"], state["reading"])
                self.assertEqual(cycle["unit"], unit)
                self.assertEqual(SYMBOL_UNITS[unit], state["unit"])
                self.assertEqual("ok", state["status"])
                self.assertEqual("měří", state["statusText"])
                self.assertIn(str(cycle["range"]), state["range"].replace("\u00a0", ""))
                self.assertEqual("1,07", state["calibration"])
                self.assertEqual(frequency is not None, state["frequencyShown"])
                if frequency:
                    self.assertEqual(frequency, state["frequency"])

    def test_a_new_level_shows_within_two_cycles(self):
        self.send("ok 61.25 61.25 mT 100")
        state = self.wait_for_reading("61.25")
        cycles = self.get_json("/api/v1/history")["cycles"]
        first = next(i for i, c in enumerate(cycles) if c["shown"] == "61.25")
        within = [millis(c["time"]) for c in cycles[first:first + 2]]
        self.assertIn(state["times"][-1], within,
                      "the page showed the new level later than its second cycle")

    def test_the_chart_has_one_point_per_cycle(self):
        before = self.state()
        wait_for("the page takes four more cycles",
                 lambda: len(self.state()["times"]) >= len(before["times"]) + 4)
        state = self.state()
        history = self.get_json("/api/v1/history")
        # The server may have let the oldest minute go since the page read
        # its cycles: those after the server's first must be the same.
        server = [millis(c["time"]) for c in history["cycles"]]
        page = state["times"]
        self.assertLessEqual(page[0], server[0])
        self.assertEqual([t for t in server if t <= page[-1]], [t for t in page if t >= server[0]])
        self.assertEqual(len(history["minutes"]), state["minutes"])
        self.assertNotEqual("", state["statistics"], "no statistics shown")

    def test_a_threshold_marks_readings_above_it_and_stays_in_the_address(self):
        field = self.driver.find_element(By.ID, "threshold")
        field.send_keys("40")
        state = wait_for("marked above 40", lambda: (s := self.state())["above"] and s)
        self.assertIn("nad prahem", state["title"])
        self.assertEqual([40, 40], state["thresholdLine"])
        self.assertTrue(self.driver.current_url.endswith("#threshold=40"))

        self.driver.refresh()
        self.wait_for_reading("50")
        state = wait_for("marked after a reload", lambda: (s := self.state())["above"] and s)
        self.assertEqual("40", self.driver.find_element(By.ID, "threshold").get_attribute("value"))
        self.assertIn("nad prahem", state["title"])

        field = self.driver.find_element(By.ID, "threshold")
        field.clear()
        field.send_keys("60,5")
        state = wait_for("not marked below 60.5", lambda: not (s := self.state())["above"] and s)
        self.assertNotIn("nad prahem", state["title"])
        self.assertIn("#threshold=60", self.driver.current_url)
        self.send("ok 70.0 70 mT 100")
        state = wait_for("marked above 60.5", lambda: (s := self.state())["above"] and s)
        self.assertEqual("70", state["reading"])
        self.assertIn("nad prahem", state["title"])

    def test_a_failed_cycle_shows_its_status(self):
        for status, text in (("no-data", "zdroj nedodává data"),
                             ("device-error", "vstup nelze otevřít")):
            with self.subTest(status=status):
                self.send(status)
                state = wait_for(f"status {status}",
                                 lambda: (s := self.state())["status"] == status and s)
                self.assertEqual(status, self.shown_cycle(state)["status"])
                self.assertEqual(text, state["statusText"])
                self.assertEqual("", state["reading"])
                self.assertFalse(state["frequencyShown"])
        self.send("ok 50.0 50 mT 100")
        self.assertEqual("ok", self.wait_for_reading("50")["status"])

    def test_a_page_that_connects_again_fills_its_chart_from_the_history(self):
        before = self.state()["times"][-1]
        self.send("restart")
        wait_for("the page has lost its server", lambda: self.state()["connection"] == "lost")
        self.send("ok 44.0 44 mT 100")
        state = wait_for("the page has its server again",
                         lambda: (s := self.state())["connection"] == "open"
                         and s["reading"] == "44" and s, within=30)
        # Only the server's absence may have been told of meanwhile.
        for entry in self.driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                self.assertIn("net::ERR_CONNECTION", entry["message"])
        server = [millis(c["time"]) for c in self.get_json("/api/v1/history")["cycles"]]
        page = state["times"]
        self.assertEqual([t for t in server if before < t <= page[-1]],
                         [t for t in page if t > before])

    def test_zz_screenshot(self):
        """Last, so that the chart has the other tests' levels in it."""
        self.driver.find_element(By.ID, "threshold").send_keys("58")
        wait_for("the threshold line", lambda: self.state()["thresholdLine"])
        os.makedirs(ARGS.artefacts, exist_ok=True)
        path = os.path.join(ARGS.artefacts, "page.png")
        self.assertTrue(self.driver.save_screenshot(path))
        self.assertGreater(os.path.getsize(path), 10000)


class SymbolTable(unittest.TestCase):
    """The page's Symbol mapping is the window's, sign for sign."""

    SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

    @staticmethod
    def pairs(path, pattern):
        with open(os.path.join(SymbolTable.SOURCES, path), encoding="utf-8") as source:
            text = source.read()
        table = {}
        for match in re.finditer(pattern, text):
            sign = next(g for g in match.groups()[:-1] if g is not None)
            table[re.sub(r"\\(.)", r"\1", sign)] = chr(int(match.group(match.lastindex), 16))
        return table

    def test_the_page_maps_as_the_window_does(self):
        window = self.pairs("platform/qt/Fonts.cpp",
                            r"\{'((?:\\.|[^'])+)',\s*u'\\u([0-9A-Fa-f]{4})'\}")
        page = self.pairs("serve/page/page.js",
                          r"(?:'((?:\\.|[^'])+)'|\"([^\"]+)\"|([A-Za-z$]))"
                          r":\s*'\\u([0-9A-Fa-f]{4})'")
        self.assertGreater(len(window), 60)
        self.assertEqual(window, page)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--artefacts", default=tempfile.gettempdir(),
                        help="folder for the page's screenshot")
    parser.add_argument("command", nargs="+", help="the command that starts the server")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
