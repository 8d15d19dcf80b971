"""What the browser tests of the live page share: headless Chromium through
Selenium, the page's state read in one script, and waiting for it."""

import re
import tempfile
import time
from datetime import datetime

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# The unit labels as the window draws them, in its Symbol font.
SYMBOL_UNITS = {"mT": "\u03bc\u03a4", "~mV": "\u223c\u03bc\u03c2", "~V": "\u223c\u03c2"}

# Everything the checks read from the page, in one script, so that it is
# of one moment.
PAGE_STATE = """
const chart = Chart.getChart('trend');
const reading = document.getElementById('reading');
const status = document.getElementById('status');
const field = document.getElementById('field');
const choice = (id) => document.getElementById(id).selectedOptions[0]?.value ?? '';
// A bar: how much of its track its fill takes, its text and colours.
const bar = (id) => {
  const row = document.getElementById(id);
  const track = row.querySelector('.bar');
  const fill = row.querySelector('.bar-fill');
  const value = row.querySelector('.bar-value');
  return {
    share: fill.getBoundingClientRect().width / track.clientWidth,
    text: value.textContent,
    fill: getComputedStyle(fill).backgroundColor,
    colour: getComputedStyle(value).color,
    valueNow: track.getAttribute('aria-valuenow'),
    above: row.classList.contains('above'),
  };
};
return {
  reading: reading.textContent,
  above: reading.classList.contains('above'),
  field: field.textContent,
  fieldAbove: field.classList.contains('above'),
  fieldUnit: choice('field-unit'),
  fieldUnitText: document.getElementById('field-unit').selectedOptions[0]?.textContent ?? '',
  fundamental: document.getElementById('fundamental').textContent,
  thd: document.getElementById('thd').textContent,
  public: bar('exposure-public'),
  occupational: bar('exposure-occupational'),
  publicWpm: bar('exposure-public-wpm'),
  occupationalWpm: bar('exposure-occupational-wpm'),
  overrangeNote: document.getElementById('overrange').hidden
    ? '' : document.getElementById('overrange').textContent,
  thresholdOn: choice('threshold-on'),
  thresholdUnit: document.getElementById('threshold-unit').textContent,
  thresholdNote: document.getElementById('threshold-note').textContent,
  // Each trend point's drawn colour, in the order of times.
  pointColours: chart.getDatasetMeta(0).data.map((p) => p.options.backgroundColor),
  unit: document.getElementById('unit').textContent,
  status: status.dataset.status,
  statusText: status.textContent,
  range: document.getElementById('range').textContent,
  calibration: document.getElementById('calibration').textContent,
  frequencyShown: !document.getElementById('frequency-line').hidden,
  frequency: document.getElementById('frequency').textContent,
  title: document.title,
  connection: document.getElementById('connection').dataset.state,
  times: chart.data.datasets[0].data.map((p) => p.x),
  timeLabels: chart.scales.x.ticks.map((t) => t.label),
  lastReading: chart.data.datasets[0].data.at(-1)?.y ?? null,
  minutes: chart.data.datasets[1].data.length,
  thresholdLine: chart.data.datasets[4].data.map((p) => p.y),
  statistics: document.querySelector('#since_start td').textContent,
};
"""

# The spectrum's chart and its table of components, apart from the rest for
# the thousand points it may draw.
SPECTRUM_STATE = """
const chart = Chart.getChart('spectrum');
const table = document.getElementById('components');
const texts = (cells) => Array.from(cells, (c) => c.textContent);
return {
  axis: chart.scales.x.type,
  yTitle: chart.options.scales.y.title.text,
  points: chart.data.datasets[0].data.map((p) => [p.x, p.y]),
  marks: chart.data.datasets[1].data.map((p) => [p.x, p.y]),
  caption: table.caption.textContent,
  header: texts(table.tHead.rows[0].cells),
  rows: Array.from(table.tBodies[0].rows, (r) => texts(r.cells)),
};
"""


def millis(iso):
    return round(datetime.fromisoformat(iso).timestamp() * 1000)


# Logs each writing of the digits with the time of the cycle then shown,
# the trend's newest point: what the page did when, whenever a test looks.
WATCH_READING = """
window.readingLog = [];
if (!window.readingWatch) {
  const chart = Chart.getChart('trend');
  window.readingWatch = new MutationObserver(() => {
    const points = chart.data.datasets[0].data;
    window.readingLog.push([document.getElementById('reading').textContent,
                            points.length ? points[points.length - 1].x : null]);
  });
  window.readingWatch.observe(document.getElementById('reading'),
                              {childList: true, characterData: true, subtree: true});
}
"""


def page_number(text):
    """A number as the page writes it (cs-CZ: a decimal comma, spaces
    between thousands), and how many decimals it shows."""
    plain = re.sub(r"[\s\u00a0\u202f]", "", text).replace(",", ".")
    return float(plain), len(plain.partition(".")[2])


def wait_for(what, condition, within=10.0):
    """Polls until condition gives something true, for at most within seconds."""
    until = time.monotonic() + within
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > until:
            raise AssertionError(f"not within {within} s: {what}")
        time.sleep(0.05)


class Browser:
    """Headless Chromium with a profile of its own, its console kept."""

    def __init__(self):
        self.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--window-size=1280,900", f"--user-data-dir={self.profile.name}"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def quit(self):
        self.driver.quit()
        self.profile.cleanup()

    def state(self):
        return self.driver.execute_script(PAGE_STATE)

    def spectrum(self):
        return self.driver.execute_script(SPECTRUM_STATE)

    def watch_reading(self):
        """Logs the page's digits from now on, each with its cycle's time."""
        self.driver.execute_script(WATCH_READING)

    def reading_log(self):
        """[digits, cycle time] for each writing of the digits since watched."""
        return self.driver.execute_script("return window.readingLog;")

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
