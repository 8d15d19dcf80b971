#!/usr/bin/env python3
"""The meter's live page in headless Chromium.

    page_test.py [--artefacts DIR] -- COMMAND [ARG...]

COMMAND starts the server under test. Its first line of output holds the
page's address ("http://127.0.0.1:PORT/", as in the meter's "talvek:
serving http://127.0.0.1:PORT/"); then it publishes a cycle every few
hundred milliseconds. Each line the test writes to its input sets the
cycles that follow:

    ok READING SHOWN UNIT RANGE [FREQUENCY] [field=UT fundamental=HZ thd=RATIO
       public=RATIO occupational=RATIO]   (the block's field figures; a
                                          cycle without field= has none)
    no-data
    device-error
    restart   (the server stops for a moment and starts again at the
               same address)
    block [HZ:UT ...]   (each cycle hands over a block of these tones, of
                        UT uT RMS each; without tones, of silence)
    no-block    (the cycles have no block, even with field figures)
    block auto  (as at the start: a cycle with field figures has a block of
                 one tone, its fundamental at its field; one without none)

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
import urllib.error
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser import SYMBOL_UNITS, Browser, millis, page_number, wait_for

ARGS = None

# The colours of the page: aqua values, yellow warnings, red above a level.
AQUA = "rgb(0, 255, 255)"
YELLOW = "rgb(255, 255, 0)"
RED = "rgb(255, 68, 68)"
# A trend point marked above the threshold, as the chart draws it.
MARKED = "#ff4444"
# How many of each unit of the field make a µT.
FIELD_UNITS = {"uT": ("µT", 1), "nT": ("nT", 1000), "mG": ("mG", 10)}
# The span of blocks the page asks the spectrum of, and one block's.
SPECTRUM_SECONDS = 2
BLOCK_SECONDS = 10001 / 44100
# A 50 Hz field with 20 % of its third harmonic, and two tones that are no
# harmonic of it: one between them, one 1 Hz off the fourth harmonic. Each
# tone's frequency, field (uT) and its harmonic number and share of the
# fundamental (%), or None.
TONES = ((50, 40, (1, 100)), (73.3, 2, None), (150, 8, (3, 20)), (201, 1, None))


def figures(field, public, occupational, fundamental=50.0, thd=0.012, public_wpm=None,
            occupational_wpm=None, overrange=False):
    return (f"field={field} fundamental={fundamental} thd={thd} "
            f"public={public} occupational={occupational} "
            f"public_wpm={public if public_wpm is None else public_wpm} "
            f"occupational_wpm={occupational if occupational_wpm is None else occupational_wpm}"
            + (" overrange=1" if overrange else ""))


def significant_digits(text):
    return len(re.sub(r"^[0,.\s]*", "", re.sub(r"[^\d,]", "", text)).replace(",", ""))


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

    def spectrum_answer(self):
        """The server's spectrum over the page's span; None for a 503."""
        try:
            return self.get_json(f"/api/v1/spectrum?seconds={SPECTRUM_SECONDS}")
        except urllib.error.HTTPError as error:
            if error.code != 503:
                raise
            return None

    def end_blocks(self):
        """Back to the blocks of the cycles' figures, through a cycle
        without either, so that the page asks for no spectrum meanwhile."""
        self.send("ok 50.0 50 mT 100")
        self.wait_for_reading("50")
        self.send("block auto")

    def wait_for_reading(self, shown):
        return wait_for(f"the page shows {shown}",
                        lambda: (s := self.state())["reading"] == shown and s)

    def screenshot(self, name, of=None):
        """The window, scrolled to the element of id of where given."""
        if of:
            self.driver.execute_script("arguments[0].scrollIntoView()",
                                       self.driver.find_element(By.ID, of))
        os.makedirs(ARGS.artefacts, exist_ok=True)
        path = os.path.join(ARGS.artefacts, name)
        self.assertTrue(self.driver.save_screenshot(path))

    def choose(self, select, value):
        Select(self.driver.find_element(By.ID, select)).select_by_value(value)

    def type_threshold(self, text):
        field = self.driver.find_element(By.ID, "threshold")
        field.clear()
        field.send_keys(text)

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
        # When the page wrote the digits, not when the test looked.
        self.browser.watch_reading()
        self.send("ok 61.25 61.25 mT 100")
        shown_at = wait_for("the page shows 61.25", lambda: next(
            (time for digits, time in self.browser.reading_log() if digits == "61.25"), None))
        cycles = self.get_json("/api/v1/history")["cycles"]
        first = next(i for i, c in enumerate(cycles) if c["shown"] == "61.25")
        within = [millis(c["time"]) for c in cycles[first:first + 2]]
        self.assertIn(shown_at, within,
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
        # The page as it was before the field: no address of its own, the
        # threshold on the reading, its line on the chart.
        state = self.state()
        self.assertEqual(self.url, self.driver.current_url)
        self.assertEqual("reading", state["thresholdOn"])
        self.assertEqual("", state["thresholdUnit"])
        self.assertEqual("uT", state["fieldUnit"])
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

    def field_of(self, state, cycle):
        """Checks that the page shows the cycle's field figures in its unit."""
        label, per_microtesla = FIELD_UNITS[state["fieldUnit"]]
        self.assertEqual(label, state["fieldUnitText"])
        value, decimals = page_number(state["field"])
        self.assertAlmostEqual(cycle["field"] * per_microtesla, value,
                               delta=0.5 * 10 ** -decimals * (1 + 1e-9), msg=state["field"])
        self.assertGreaterEqual(significant_digits(state["field"]), 4, state["field"])
        fundamental, decimals = page_number(state["fundamental"].removesuffix("Hz"))
        self.assertTrue(state["fundamental"].endswith("\u00a0Hz"), state["fundamental"])
        self.assertAlmostEqual(cycle["fundamental"], fundamental, delta=0.5 * 10 ** -decimals)
        thd, decimals = page_number(state["thd"].removesuffix("%"))
        self.assertTrue(state["thd"].endswith("\u00a0%"), state["thd"])
        self.assertAlmostEqual(cycle["thd"] * 100, thd, delta=0.5 * 10 ** -decimals)

    def test_the_field_is_shown_in_the_chosen_unit_which_stays_in_the_address(self):
        shown = 60
        for field in (123.4567, 0.04213, 12345.6):
            shown += 1
            self.send(f"ok {shown}.0 {shown} mT 100 "
                      + figures(field, 0.3, 0.06, fundamental=50.0123, thd=0.0234))
            for unit in ("nT", "mG", "uT"):
                with self.subTest(field=field, unit=unit):
                    self.choose("field-unit", unit)
                    address = "" if unit == "uT" else f"#field_unit={unit}"
                    wait_for(f"{unit} in the address",
                             lambda: self.driver.current_url == self.url + address)
                    state = self.wait_for_reading(str(shown))
                    self.field_of(state, self.shown_cycle(state))

                    self.driver.refresh()
                    state = self.wait_for_reading(str(shown))
                    self.assertEqual(unit, state["fieldUnit"])
                    self.field_of(state, self.shown_cycle(state))
            self.screenshot(f"field-{field}.png")
        # A unit the page does not know is a µT.
        self.driver.get(self.url + "#field_unit=kT")
        state = self.wait_for_reading(str(shown))
        self.assertEqual("uT", state["fieldUnit"])
        self.field_of(state, self.shown_cycle(state))

    def test_the_exposure_bars_run_to_the_reference_level(self):
        # public, occupational, their weighted peaks; then for each: the
        # fill's share of the bar, its text and colour.
        cases = (
            (0.3, 0.6, 0.2, 0.5, (0.3, "30\u00a0%", AQUA), (0.6, "60\u00a0%", YELLOW),
             (0.2, "20\u00a0%", AQUA), (0.5, "50\u00a0%", YELLOW)),
            (0.6, 1.2, 0.45, 0.9, (0.6, "60\u00a0%", YELLOW), (1.0, "120\u00a0%", RED),
             (0.45, "45\u00a0%", AQUA), (0.9, "90\u00a0%", YELLOW)),
            (1.2, 0.3, 1.2, 0.3, (1.0, "120\u00a0%", RED), (0.3, "30\u00a0%", AQUA),
             (1.0, "120\u00a0%", RED), (0.3, "30\u00a0%", AQUA)),
            (0.5, 1.0, 0.5, 1.0, (0.5, "50\u00a0%", YELLOW), (1.0, "100\u00a0%", RED),
             (0.5, "50\u00a0%", YELLOW), (1.0, "100\u00a0%", RED)),
            (0.499, 0.999, 0.499, 0.999, (0.499, "49,9\u00a0%", AQUA),
             (0.999, "99,9\u00a0%", YELLOW), (0.499, "49,9\u00a0%", AQUA),
             (0.999, "99,9\u00a0%", YELLOW)),
        )
        for shown, (public, occupational, public_wpm, occupational_wpm, *bars) in enumerate(
                cases, start=71):
            with self.subTest(public=public, occupational=occupational):
                self.send(f"ok {shown}.0 {shown} mT 100 " + figures(
                    20, public, occupational, public_wpm=public_wpm,
                    occupational_wpm=occupational_wpm))
                state = self.wait_for_reading(str(shown))
                exposure = self.shown_cycle(state)["exposure"]
                self.assertEqual({"icnirp2010_public": public,
                                  "icnirp2010_occupational": occupational,
                                  "icnirp2010_public_wpm": public_wpm,
                                  "icnirp2010_occupational_wpm": occupational_wpm}, exposure)
                self.assertEqual("", state["overrangeNote"])
                for name, (share, text, colour) in zip(
                        ("public", "occupational", "publicWpm", "occupationalWpm"), bars):
                    bar = state[name]
                    self.assertAlmostEqual(share, bar["share"], delta=0.01, msg=name)
                    self.assertEqual(text, bar["text"], name)
                    self.assertEqual(colour, bar["fill"], name)
                    self.assertEqual(colour, bar["colour"], name)
                self.screenshot(f"exposure-{public}-{occupational}.png")

    def test_an_overloaded_block_shows_its_field_and_exposure_as_lower_bounds(self):
        self.send("ok 67.0 67 mT 100 " + figures(40, 0.7, 0.2, public_wpm=0.6,
                                                 occupational_wpm=0.15, overrange=True))
        state = self.wait_for_reading("67")
        self.assertTrue(self.shown_cycle(state)["overrange"])
        self.assertIn("přebuzen", state["overrangeNote"])
        self.assertEqual("\u2265\u00a040,00", state["field"])
        for name, text in (("public", "70\u00a0%"), ("occupational", "20\u00a0%"),
                           ("publicWpm", "60\u00a0%"), ("occupationalWpm", "15\u00a0%")):
            self.assertEqual("\u2265\u00a0" + text, state[name]["text"], name)
        self.screenshot("overrange.png")
        # The next block within the range is itself again.
        self.send("ok 68.0 68 mT 100 " + figures(40, 0.7, 0.2))
        state = self.wait_for_reading("68")
        self.assertFalse(self.shown_cycle(state)["overrange"])
        self.assertEqual(("", "40,00", "70\u00a0%"),
                         (state["overrangeNote"], state["field"], state["public"]["text"]))

    def test_a_cycle_without_field_figures_shows_none(self):
        for line in ("no-data", "device-error", "ok 66.0 66 mT 100"):
            with self.subTest(line=line):
                # Figures first, so that what is left of them would show.
                self.send("ok 65.0 65 mT 100 " + figures(40, 0.7, 0.2))
                state = self.wait_for_reading("65")
                self.assertEqual(("40,00", "70\u00a0%"), (state["field"], state["public"]["text"]))
                self.send(line)
                if line.startswith("ok"):
                    state = self.wait_for_reading("66")
                else:
                    state = wait_for(line, lambda: (s := self.state())["status"] == line and s)
                cycle = self.shown_cycle(state)
                for key in ("field", "fundamental", "thd", "exposure", "overrange"):
                    self.assertIsNone(cycle[key], key)
                self.assertEqual("", state["field"])
                self.assertEqual("–", state["fundamental"])
                self.assertEqual("–", state["thd"])
                for name in ("public", "occupational", "publicWpm", "occupationalWpm"):
                    bar = state[name]
                    self.assertEqual("–", bar["text"], name)
                    self.assertEqual(0, bar["share"], name)
                    self.assertIsNone(bar["valueNow"], name)
                self.screenshot(f"no-field-{line.split()[0]}.png")

    def test_a_threshold_on_a_quantity_marks_exactly_the_cycles_above_it(self):
        # Each level is above the threshold of 50 in one quantity only, or
        # at it in another, and a cycle without a block in none.
        lines = (("70", "ok 70.0 70 mT 100 " + figures(30, 0.3, 0.9)),
                 ("30", "ok 30.0 30 mT 100 " + figures(70, 0.5, 0.1)),
                 ("40", "ok 40.0 40 mT 100 " + figures(50, 0.6, 0.1)),
                 ("no-data", "no-data"),
                 ("45", "ok 45.0 45 mT 100"))
        cases = (
            ("reading", "", [50, 50], lambda c: c["reading"] is not None and c["reading"] > 50),
            ("field", "µT", [], lambda c: c["field"] is not None and c["field"] > 50),
            ("exposure", "%", [],
             lambda c: c["exposure"] is not None and c["exposure"]["icnirp2010_public"] > 0.5),
        )
        for on, unit, line, is_above in cases:
            with self.subTest(on=on):
                self.send("ok 50.0 50 mT 100")
                self.driver.get(self.url)
                self.wait_for_reading("50")
                if on != "reading":
                    self.choose("threshold-on", on)
                self.type_threshold("50")
                address = "#threshold=50" + ("" if on == "reading" else f"&threshold_on={on}")
                wait_for(address, lambda: self.driver.current_url == self.url + address)
                for shown, command in lines:
                    self.send(command)
                    state = wait_for(f"the page shows {shown}", lambda: (s := self.state())
                                     and shown in (s["reading"], s["status"]) and s)
                    cycle = self.shown_cycle(state)
                    marked = is_above(cycle)
                    self.assertEqual(marked, state["thresholdNote"] == "nad prahem", shown)
                    self.assertEqual(marked, "nad prahem" in state["title"], shown)
                    self.assertEqual(marked and on == "reading", state["above"], shown)
                    self.assertEqual(marked and on == "field", state["fieldAbove"], shown)
                    self.assertEqual(marked and on == "exposure", state["public"]["above"], shown)
                self.assertEqual(unit, state["thresholdUnit"])
                self.assertEqual(line, state["thresholdLine"])
                self.expect_marks(state, is_above)

                self.driver.refresh()
                state = wait_for("the cycles after a reload", lambda: (s := self.state())
                                 ["status"] == "ok" and len(s["times"]) > 20 and s)
                self.assertEqual(on, state["thresholdOn"])
                self.assertEqual("50", self.driver.find_element(By.ID, "threshold")
                                 .get_attribute("value"))
                self.expect_marks(state, is_above)
                self.screenshot(f"threshold-{on}.png")

    def expect_marks(self, state, is_above):
        """Every trend point is marked if and only if its cycle is above."""
        cycles = {millis(c["time"]): c for c in self.get_json("/api/v1/history")["cycles"]}
        self.assertEqual(len(state["times"]), len(state["pointColours"]))
        expected, drawn = [], []
        for time, colour in zip(state["times"], state["pointColours"]):
            if time in cycles:
                expected.append(is_above(cycles[time]))
                drawn.append(colour == MARKED)
        self.assertIn(True, expected)
        self.assertIn(False, expected)
        self.assertEqual(expected, drawn)

    def test_a_threshold_on_the_field_keeps_its_level_in_another_unit(self):
        self.send("ok 61.0 61 mT 100 " + figures(0.0421, 0.3, 0.06))
        self.wait_for_reading("61")
        self.choose("threshold-on", "field")
        self.type_threshold("0,04")
        state = wait_for("the field above 0.04 µT", lambda: (s := self.state())["fieldAbove"] and s)
        for unit, text in (("nT", "40"), ("mG", "0,4"), ("uT", "0,04")):
            with self.subTest(unit=unit):
                self.choose("field-unit", unit)
                state = wait_for(unit, lambda: (s := self.state())["fieldUnit"] == unit and s)
                self.assertEqual(text, self.driver.find_element(By.ID, "threshold")
                                 .get_attribute("value"))
                self.assertEqual(FIELD_UNITS[unit][0], state["thresholdUnit"])
                self.assertTrue(state["fieldAbove"])
        self.send("ok 62.0 62 mT 100 " + figures(0.0399, 0.3, 0.06))
        self.assertFalse(self.wait_for_reading("62")["fieldAbove"])

    def test_the_spectrum_shows_the_components_and_their_harmonics(self):
        self.addCleanup(self.end_blocks)
        self.send("block " + " ".join(f"{hz}:{field}" for hz, field, _ in TONES))
        self.send("ok 51.0 51 mT 100 " + figures(40.8, 0.26, 0.05, thd=0.2))
        self.wait_for_reading("51")
        # The page and the test look at the same blocks once the server's
        # span has grown to the page's.
        wait_for("the page's span of blocks", lambda: (a := self.spectrum_answer())
                 and a["seconds"] + BLOCK_SECONDS > SPECTRUM_SECONDS)
        self.driver.refresh()
        self.wait_for_reading("51")
        for unit in ("nT", "mG", "uT"):
            with self.subTest(unit=unit):
                self.choose("field-unit", unit)
                label, per_microtesla = FIELD_UNITS[unit]
                shown = wait_for(f"the components in {unit}", lambda: (
                    s := self.browser.spectrum())["header"][1] == f"pole ({label})"
                    and len(s["rows"]) == len(TONES) and s)
                answer = self.spectrum_answer()
                components = answer["components"]
                # The server finds the tones of the blocks.
                self.assertEqual(len(TONES), len(components))
                for (hz, field, _), component in zip(TONES, components):
                    self.assertAlmostEqual(hz, component["frequency"], delta=0.01)
                    self.assertAlmostEqual(field, component["field"], delta=field * 1e-3)

                self.assertEqual("složky", shown["caption"])
                self.assertEqual(["frekvence (Hz)", f"pole ({label})", "harmonická", "podíl"],
                                 shown["header"])
                for (hz, _, harmonic), component, row in zip(TONES, components, shown["rows"]):
                    frequency, decimals = page_number(row[0])
                    self.assertEqual(2, decimals, row[0])
                    self.assertAlmostEqual(component["frequency"], frequency, delta=0.006)
                    field = component["field"] * per_microtesla
                    value, decimals = page_number(row[1])
                    self.assertAlmostEqual(field, value, delta=0.5 * 10 ** -decimals + field * 1e-4,
                                           msg=row[1])
                    self.assertGreaterEqual(significant_digits(row[1]), 4, row[1])
                    if harmonic is None:
                        self.assertEqual(["–", "–"], row[2:], hz)
                        continue
                    number, share = harmonic
                    self.assertEqual(str(number), row[2], hz)
                    self.assertTrue(row[3].endswith("\u00a0%"), row[3])
                    value, decimals = page_number(row[3].removesuffix("%"))
                    self.assertAlmostEqual(share, value, delta=0.5 * 10 ** -decimals, msg=row[3])
                self.drawn_as(shown, answer, unit)
                self.screenshot(f"spectrum-{unit}.png", of="components")

    def drawn_as(self, shown, answer, unit):
        """Checks that the chart draws the answer's spectrum in the unit: on
        a logarithmic axis, fewer points than values but every peak, the
        strongest at the fundamental, and a mark on each component."""
        label, per_microtesla = FIELD_UNITS[unit]
        self.assertEqual("logarithmic", shown["axis"])
        self.assertEqual(f"pole ({label})", shown["yTitle"])
        spectrum = answer["spectrum"]
        first, step, values = spectrum["first"], spectrum["step"], spectrum["values"]
        points = shown["points"]
        frequencies = [x for x, _ in points]
        self.assertEqual(sorted(set(frequencies)), frequencies)
        self.assertLess(len(points), len(values) / 4)
        self.assertGreaterEqual(frequencies[0], first - 1e-9)
        self.assertLessEqual(frequencies[-1], first + step * (len(values) - 1) + 1e-9)
        peak = max(points, key=lambda p: p[1])
        self.assertAlmostEqual(answer["fundamental"], peak[0], delta=step)
        for component in answer["components"]:
            def near(hz, at=component["frequency"]):
                return abs(hz - at) <= step
            given = max(v for i, v in enumerate(values) if near(first + i * step))
            drawn = max((y for x, y in points if near(x)), default=0)
            self.assertAlmostEqual(given * per_microtesla, drawn,
                                   delta=given * per_microtesla * 0.01, msg=component)
        self.assertEqual(len(answer["components"]), len(shown["marks"]))
        for component, (x, y) in zip(answer["components"], shown["marks"]):
            self.assertAlmostEqual(component["frequency"], x, delta=1e-3)
            self.assertAlmostEqual(component["field"] * per_microtesla, y,
                                   delta=component["field"] * per_microtesla * 1e-3)

    def test_without_a_block_or_a_tone_the_spectrum_is_empty(self):
        self.addCleanup(self.send, "block auto")
        field = figures(40, 0.25, 0.05)
        # What leaves the page no components, the lines in an order that
        # gives it, whether the page hears a 503 asking for the spectrum and
        # whether the server has one.
        cases = (
            ("a cycle without a block", ("ok 53.0 53 mT 100", "no-block"), "53", False, False),
            ("a cycle with field figures but no block",
             ("no-block", "ok 54.0 54 mT 100 " + field), "54", True, False),
            ("a block of silence", ("block", "ok 55.0 55 mT 100 " + field), "55", False, True),
        )
        for what, lines, shown, refused, answered in cases:
            with self.subTest(what):
                self.send("block 50:40")
                self.send("ok 52.0 52 mT 100 " + field)
                self.wait_for_reading("52")
                wait_for("the tone", lambda: len(self.browser.spectrum()["marks"]) == 1)
                for line in lines:
                    self.send(line)
                self.wait_for_reading(shown)
                state = wait_for("no components", lambda: (s := self.browser.spectrum())
                                 ["rows"] == [["žádné složky"]] and s)
                self.assertEqual(([], []), (state["points"], state["marks"]))
                if answered:
                    self.assertEqual([], self.spectrum_answer()["components"])
                else:
                    wait_for("the server's 503", lambda: self.spectrum_answer() is None)
                self.screenshot(f"spectrum-empty-{shown}.png", of="components")
                # A cycle without a block, so that the page asks no more.
                self.send("ok 56.0 56 mT 100")
                self.wait_for_reading("56")
                logged = self.browser.console_errors()
                self.assertEqual(refused, bool(logged), logged)
                for entry in logged:
                    self.assertIn("/api/v1/spectrum", entry["message"])
                    self.assertIn("503", entry["message"])

    def test_zz_screenshot(self):
        """Last, so that the chart has the other tests' levels in it."""
        # Mains with its third and fifth harmonics, and figures to match.
        self.send("block 50:52.3 150:4.2 250:1.6")
        self.send("ok 50.0 50 mT 100 " + figures(52.49, 0.2905, 0.0581, thd=0.0859))
        self.driver.find_element(By.ID, "threshold").send_keys("58")
        wait_for("the threshold line", lambda: self.state()["thresholdLine"])
        # The spectrum of the page's whole span, as a page opened now asks it.
        wait_for("the page's span of blocks", lambda: (a := self.spectrum_answer())
                 and a["seconds"] + BLOCK_SECONDS > SPECTRUM_SECONDS)
        self.driver.refresh()
        wait_for("the threshold line again", lambda: self.state()["thresholdLine"])
        wait_for("the field", lambda: self.state()["field"] not in ("", "–"))
        wait_for("the three components", lambda: (
            rows := self.browser.spectrum()["rows"]) and len(rows) == 3 and len(rows[0]) == 4)
        # The whole page as the window lays it out, in a window as tall as
        # the page: the charts, whose heights follow the window's, keep theirs.
        self.driver.execute_script("""
            for (const e of document.querySelectorAll('.trend, .spectrum-canvas'))
              e.style.height = `${e.getBoundingClientRect().height}px`;""")
        chrome = (self.driver.get_window_size()["height"]
                  - self.driver.execute_script("return window.innerHeight"))
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        self.driver.set_window_size(1280, height + chrome)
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
