#!/usr/bin/env python3
"""The live page of the real meter in headless Chromium.

    meter_page_test.py URL RECORD [unittest options]

The meter serves at URL and writes every cycle to RECORD, while its level
changes every few seconds between two that show different digits. The page
must show what the record holds: the digits and the field of each cycle,
one point per cycle, a new level within two cycles, and a threshold between
the levels.
"""

import csv
import sys
import unittest

from selenium.webdriver.common.by import By

from browser import SYMBOL_UNITS, Browser, millis, page_number, wait_for

URL = RECORD = None



def record_rows():
    """The record's whole rows, by the milliseconds of their time."""
    with open(RECORD, newline="", encoding="utf-8") as record:
        text = record.read()
    whole = text[:text.rfind("\r\n") + 2]
    rows = list(csv.DictReader(whole.splitlines()))
    return {millis(row["time"]): row for row in rows}


def row_of(time):
    """The record's row of the cycle the page shows at time; a cycle reaches
    the page before its row is written."""
    return wait_for(f"a row at {time} in the record", lambda: record_rows().get(time), within=3)


class MeterPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.driver.get(URL)
        wait_for("the page's first cycle", lambda: self.state()["times"])

    def tearDown(self):
        self.assertEqual([], self.browser.console_errors(), "errors in the browser's console")

    def state(self):
        return self.browser.state()

    def test_the_reading_is_the_digits_of_its_cycle(self):
        for _ in range(8):
            state = self.state()
            row = row_of(state["times"][-1])
            self.assertEqual(row["shown"], state["reading"])
            self.assertEqual(SYMBOL_UNITS[row["unit"]], state["unit"])
            self.assertEqual(row["status"], state["status"])
            # The field in µT, the page's first unit, to the digits it shows.
            if row["field"]:
                value, decimals = page_number(state["field"])
                self.assertAlmostEqual(float(row["field"]), value,
                                       delta=0.5 * 10 ** -decimals * (1 + 1e-9))
            else:
                self.assertEqual("", state["field"])
            wait_for("the next cycle", lambda: self.state()["times"][-1] > state["times"][-1])

    def test_the_chart_gains_one_point_per_cycle(self):
        opened = self.state()["times"][-1]
        wait_for("twelve more cycles",
                 lambda: len([t for t in self.state()["times"] if t > opened]) >= 12)
        page = self.state()["times"]
        row_of(page[-1])
        rows = record_rows()
        self.assertEqual(sorted(t for t in rows if opened <= t <= page[-1]),
                         [t for t in page if t >= opened])

    def test_a_new_level_shows_within_two_cycles(self):
        # Each time the page writes the digits, with the cycle it shows: a
        # test that only looks now and then, on a busy machine, would see a
        # change a cycle or more after the page made it.
        for _ in range(2):
            self.browser.watch_reading()
            # From digits the page shows: none stand there before its first
            # cycle has been drawn, and no row of the record has none.
            before = wait_for("digits on the page", lambda: self.state()["reading"])
            changed = wait_for("another level", lambda: next(
                (entry for entry in self.browser.reading_log()
                 if entry[0] not in (before, "")), None), within=15)
            shown_at = changed[1]
            row_of(shown_at)
            rows = record_rows()
            # The record's cycles from the last one with the old digits: the
            # page must show new digits by the second new row.
            earlier = [t for t, row in rows.items() if t < shown_at and row["shown"] == before]
            self.assertTrue(earlier, f"no row of {before!r} before the page's {changed}; "
                            f"the page wrote {self.browser.reading_log()}")
            new = sorted(t for t in rows if t > max(earlier))
            self.assertIn(shown_at, new[:2],
                          "the page showed the new level later than its second cycle")

    def test_the_time_axis_names_each_tick_once(self):
        # A meter just started: a trend of seconds to a few minutes.
        wait_for("five cycles", lambda: len(self.state()["times"]) >= 5)
        labels = [label for label in self.state()["timeLabels"] if label]
        self.assertGreaterEqual(len(labels), 1)
        self.assertEqual(len(labels), len(set(labels)), labels)

    def test_a_threshold_between_the_levels_marks_the_higher(self):
        field = self.driver.find_element(By.ID, "threshold")
        field.send_keys("55")
        # Each key is an input of its own: on a busy machine the page may
        # still be marking against "5" when the keys have been sent.
        wait_for("the threshold of 55", lambda: self.state()["thresholdLine"] == [55, 55])
        seen = set()
        for _ in range(2):
            state = wait_for("the other level", lambda: (s := self.state())["above"] not in seen
                             and s["reading"] != "" and s, within=15)
            seen.add(state["above"])
            # The cycle's reading, not its digits: a block that took in both
            # levels may read 55.3, whose digits are 55.
            self.assertEqual(state["lastReading"] > 55, state["above"], state["reading"])
            self.assertEqual(state["above"], "nad prahem" in state["title"])
        self.assertEqual([55, 55], self.state()["thresholdLine"])


def main():
    global URL, RECORD
    URL, RECORD = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
