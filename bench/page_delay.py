#!/usr/bin/env python3
"""The delay from a block's end to the live page's update, in headless
Chromium.

    page_delay.py URL SECONDS

Opens the page at URL and, for SECONDS, takes for each cycle the page shows
the time from the cycle's time (its block's end) to the first frame drawn
after the page took it; then prints the count, the median and the 95th
percentile. The meter and the browser share the clock of this machine.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "page"))
from browser import Browser, wait_for  # noqa: E402

# Set up once the page has its first cycle, so that the history it fills
# itself from is not counted.
OBSERVE = """
window.talvekDelays = [];
const chart = Chart.getChart('trend');
new MutationObserver(() => {
  const points = chart.data.datasets[0].data;
  const time = points[points.length - 1].x;
  requestAnimationFrame(() => window.talvekDelays.push(Date.now() - time));
}).observe(document.getElementById('reading'), { childList: true, characterData: true, subtree: true });
"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(share * (len(ordered) - 1)))]


def main():
    url, seconds = sys.argv[1], float(sys.argv[2])
    browser = Browser()
    try:
        browser.driver.get(url)
        wait_for("the page's first cycle", lambda: browser.state()["times"], within=30)
        browser.driver.execute_script(OBSERVE)
        time.sleep(seconds)
        delays = browser.driver.execute_script("return window.talvekDelays;")
        errors = browser.console_errors()
    finally:
        browser.quit()
    if not delays:
        print("the page took no cycle", file=sys.stderr)
        return 1
    print(f"page: {len(delays)} cycles, block's end to the page's next frame: "
          f"median {percentile(delays, 0.5)} ms, 95th percentile {percentile(delays, 0.95)} ms, "
          f"longest {max(delays)} ms; {len(errors)} console errors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
