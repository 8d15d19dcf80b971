'use strict';

// The meter's live page: the last cycle with its field, a trend and the
// statistics, kept up to date through the server's events (see docs/api.md).
(() => {
  const MINUTE = 60e3;
  const HOUR = 60 * MINUTE;
  const WEEK = 7 * 24 * HOUR;
  // A reading counts for the time since the cycle before it, within these
  // bounds, as the server weights its means.
  const MIN_WEIGHT = 1;
  const MAX_WEIGHT = 2000;

  // The window draws the unit label in a Symbol font, which shows Latin
  // letters as Greek ones and a few signs as others: the page shows what
  // the window shows.
  const SYMBOL = {
    A: '\u0391', B: '\u0392', C: '\u03A7', D: '\u0394', E: '\u0395', F: '\u03A6',
    G: '\u0393', H: '\u0397', I: '\u0399', J: '\u03D1', K: '\u039A', L: '\u039B',
    M: '\u039C', N: '\u039D', O: '\u039F', P: '\u03A0', Q: '\u0398', R: '\u03A1',
    S: '\u03A3', T: '\u03A4', U: '\u03A5', V: '\u03C2', W: '\u03A9', X: '\u039E',
    Y: '\u03A8', Z: '\u0396', a: '\u03B1', b: '\u03B2', c: '\u03C7', d: '\u03B4',
    e: '\u03B5', f: '\u03C6', g: '\u03B3', h: '\u03B7', i: '\u03B9', j: '\u03D5',
    k: '\u03BA', l: '\u03BB', m: '\u03BC', n: '\u03BD', o: '\u03BF', p: '\u03C0',
    q: '\u03B8', r: '\u03C1', s: '\u03C3', t: '\u03C4', u: '\u03C5', v: '\u03D6',
    w: '\u03C9', x: '\u03BE', y: '\u03C8', z: '\u03B6', '~': '\u223C', '-': '\u2212',
    '*': '\u2217', "'": '\u220B', '"': '\u2200', $: '\u2203', '@': '\u2245',
    '\\': '\u2234', '^': '\u22A5', '`': '\u203E',
  };
  const symbolText = (text) => Array.from(text, (c) => SYMBOL[c] ?? c).join('');

  const STATUS_TEXT = {
    ok: 'měří',
    'no-data': 'zdroj nedodává data',
    'device-error': 'vstup nelze otevřít',
  };

  const number = new Intl.NumberFormat('cs-CZ', { maximumFractionDigits: 3 });
  const twoDecimals = new Intl.NumberFormat('cs-CZ', {
    minimumFractionDigits: 2, maximumFractionDigits: 2,
  });
  const percent = new Intl.NumberFormat('cs-CZ', { style: 'percent', maximumFractionDigits: 1 });
  // Before a figure of an overloaded block: the signal was cut, the figure
  // is a lower bound.
  const AT_LEAST = '≥\u00a0';
  const fixed = Array.from({ length: 7 }, (_, digits) => new Intl.NumberFormat('cs-CZ', {
    minimumFractionDigits: digits, maximumFractionDigits: digits,
  }));
  // Four digits, as the meter's display has, but whole units never
  // rounded away: 50,05 µT, 50 053 nT, 500,5 mG.
  const fieldText = (value) => {
    const digits = value === 0 ? 0 : 3 - Math.floor(Math.log10(Math.abs(value)));
    return fixed[Math.min(Math.max(digits, 0), fixed.length - 1)].format(value);
  };
  const clock = new Intl.DateTimeFormat('cs-CZ', { hour: '2-digit', minute: '2-digit' });
  const clockSeconds = new Intl.DateTimeFormat('cs-CZ',
    { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  const day = new Intl.DateTimeFormat('cs-CZ', { day: 'numeric', month: 'numeric' });

  const $ = (id) => document.getElementById(id);

  // The field's units by their names in the address, and how many of each
  // make a µT (1 mG = 0.1 µT).
  const FIELD_UNITS = {
    uT: { label: 'µT', perMicrotesla: 1 },
    nT: { label: 'nT', perMicrotesla: 1000 },
    mG: { label: 'mG', perMicrotesla: 10 },
  };
  // What a threshold is set on, by its name in the address: a point's
  // value, and the threshold typed in the unit shown as that value's unit.
  const QUANTITIES = {
    reading: { value: (point) => point.y, limit: (typed) => typed, unit: () => '' },
    field: {
      value: (point) => point.field,
      limit: (typed) => typed / FIELD_UNITS[fieldUnit].perMicrotesla,
      unit: () => FIELD_UNITS[fieldUnit].label,
    },
    exposure: { value: (point) => point.exposure, limit: (typed) => typed / 100, unit: () => '%' },
  };

  // The threshold, what it is set on and the field's unit live in the
  // page's address, so that a reload keeps them; the defaults are left out.
  const parseThreshold = (text) => {
    const value = Number(text.trim().replace(',', '.'));
    return text.trim() !== '' && Number.isFinite(value) ? value : null;
  };
  const fromAddress = () => {
    const parameters = new URLSearchParams(location.hash.slice(1));
    const known = (table, name, otherwise) => (Object.hasOwn(table, name) ? name : otherwise);
    return {
      threshold: parameters.get('threshold') ?? '',
      on: known(QUANTITIES, parameters.get('threshold_on'), 'reading'),
      unit: known(FIELD_UNITS, parameters.get('field_unit'), 'uT'),
    };
  };
  const initial = fromAddress();
  let threshold = parseThreshold(initial.threshold);
  let thresholdOn = initial.on;
  let fieldUnit = initial.unit;
  const above = (point) => {
    if (threshold === null || !point) return false;
    const quantity = QUANTITIES[thresholdOn];
    const value = quantity.value(point);
    return value !== null && value > quantity.limit(threshold);
  };

  // The cycles of the last hour (whole minutes, as the server keeps them),
  // each a point {x: time, y: reading, field: µT, exposure: the public's
  // index} with null for no value, and the minute aggregates before them.
  const cycles = [];
  const minutes = [];
  let lastCycle = null;
  let lastPoint = null;
  let lastTime = -Infinity;
  let openMinute = null; // the minute that cycles leaving the hour go to
  let lastFolded = null;

  const AQUA = '#00ffff';
  const RED = '#ff4444';
  const chart = new Chart($('trend'), {
    type: 'line',
    data: {
      datasets: [
        {
          label: 'cykly poslední hodiny', data: cycles, parsing: false, spanGaps: false,
          borderColor: AQUA, borderWidth: 1, pointRadius: 1.5,
          pointBackgroundColor: (c) => (above(c.raw) ? RED : AQUA),
          pointBorderColor: (c) => (above(c.raw) ? RED : AQUA),
        },
        {
          label: 'průměr za minutu', data: [], parsing: false, borderColor: '#ffffff',
          borderWidth: 1, pointRadius: 0,
        },
        {
          label: 'minimum za minutu', data: [], parsing: false, borderColor: '#808080',
          borderWidth: 1, pointRadius: 0,
        },
        {
          label: 'maximum za minutu', data: [], parsing: false, borderColor: '#808080',
          borderWidth: 1, pointRadius: 0, fill: { target: 2 },
          backgroundColor: 'rgba(128, 128, 128, 0.3)',
        },
        {
          label: 'práh', data: [], parsing: false, borderColor: RED, borderWidth: 1,
          borderDash: [6, 4], pointRadius: 0,
        },
      ],
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      normalized: true,
      color: '#ffffff',
      scales: {
        x: {
          type: 'linear',
          ticks: {
            color: '#ffffff',
            // Ticks less than a minute apart name their seconds too, or
            // a span of a few minutes repeats each minute; a tick that
            // would still repeat the one before it has no label.
            callback: (value, index, ticks) => {
              const span = ticks[ticks.length - 1].value - ticks[0].value;
              const step = ticks.length > 1 ? ticks[1].value - ticks[0].value : span;
              const label = (at) => {
                const time = new Date(at);
                if (span > 24 * HOUR) return `${day.format(time)} ${clock.format(time)}`;
                return step < MINUTE ? clockSeconds.format(time) : clock.format(time);
              };
              const text = label(value);
              return index > 0 && label(ticks[index - 1].value) === text ? null : text;
            },
          },
          grid: { color: '#333333' },
        },
        y: { ticks: { color: '#ffffff' }, grid: { color: '#333333' } },
      },
      plugins: {
        tooltip: {
          callbacks: {
            title: (items) => new Date(items[0].parsed.x).toLocaleString('cs-CZ'),
          },
        },
      },
    },
  });

  const minuteData = () => {
    chart.data.datasets[1].data = minutes.map((m) => ({ x: m.x, y: m.mean }));
    chart.data.datasets[2].data = minutes.map((m) => ({ x: m.x, y: m.min }));
    chart.data.datasets[3].data = minutes.map((m) => ({ x: m.x, y: m.max }));
  };

  const thresholdLine = () => {
    const first = minutes.length ? minutes[0].x : cycles.length ? cycles[0].x : null;
    // The chart's scale is the reading's: another quantity's threshold has
    // no line on it.
    const none = threshold === null || thresholdOn !== 'reading' || first === null;
    chart.data.datasets[4].data = none ? []
      : [{ x: first, y: threshold }, { x: Math.max(first, lastTime), y: threshold }];
  };

  // A cycle that leaves the hour joins its minute's aggregate, as the
  // server's do, so that the chart keeps the week without asking again.
  const foldIntoMinute = (cycle) => {
    const start = Math.floor(cycle.x / MINUTE) * MINUTE;
    if (!openMinute || openMinute.x !== start) {
      openMinute = { x: start, min: null, max: null, mean: null, sum: 0, weight: 0 };
      minutes.push(openMinute);
    }
    const previous = lastFolded;
    lastFolded = cycle;
    if (cycle.y === null) return;
    // Before the first folded cycle the page has none: it counts for a
    // second, as the server's first cycle of a run does.
    const weight = previous
      ? Math.min(Math.max(cycle.x - previous.x, MIN_WEIGHT), MAX_WEIGHT) : 1000;
    openMinute.min = openMinute.min === null ? cycle.y : Math.min(openMinute.min, cycle.y);
    openMinute.max = openMinute.max === null ? cycle.y : Math.max(openMinute.max, cycle.y);
    openMinute.sum += cycle.y * weight;
    openMinute.weight += weight;
    openMinute.mean = openMinute.sum / openMinute.weight;
  };

  const trim = () => {
    const firstKept = Math.floor(lastTime / MINUTE) * MINUTE - HOUR;
    let folded = false;
    while (cycles.length && Math.floor(cycles[0].x / MINUTE) * MINUTE < firstKept) {
      foldIntoMinute(cycles.shift());
      folded = true;
    }
    const firstMinute = Math.floor(lastTime / MINUTE) * MINUTE - WEEK;
    while (minutes.length && minutes[0].x < firstMinute) minutes.shift();
    if (folded) minuteData();
  };

  const showThreshold = () => {
    const marked = above(lastPoint);
    $('reading').classList.toggle('above', marked && thresholdOn === 'reading');
    $('field').classList.toggle('above', marked && thresholdOn === 'field');
    $('exposure-public').classList.toggle('above', marked && thresholdOn === 'exposure');
    $('threshold-unit').textContent = QUANTITIES[thresholdOn].unit();
    $('threshold-note').textContent = marked ? 'nad prahem' : '';
    const what = !lastCycle ? '' : lastCycle.status === 'ok'
      ? `${lastCycle.shown} ${symbolText(lastCycle.unit)}` : STATUS_TEXT[lastCycle.status];
    document.title = `${marked ? '▲ nad prahem: ' : ''}${what}${what ? ' – ' : ''}talvek`;
  };

  // A bar toward the reference level (1.0), for warning from its half on;
  // from an overloaded block, what it shows is a lower bound.
  const showExposure = (id, ratio, atLeast) => {
    const row = $(id);
    const bar = row.querySelector('.bar');
    row.dataset.level = ratio === null ? 'none'
      : ratio >= 1 ? 'over' : ratio >= 0.5 ? 'warning' : 'below';
    const share = ratio === null ? 0 : Math.min(ratio, 1);
    row.querySelector('.bar-fill').style.width = `${share * 100}%`;
    const text = ratio === null ? '–' : `${atLeast ? AT_LEAST : ''}${percent.format(ratio)}`;
    row.querySelector('.bar-value').textContent = text;
    if (ratio === null) {
      bar.removeAttribute('aria-valuenow');
      bar.setAttribute('aria-valuetext', 'bez hodnoty');
    } else {
      bar.setAttribute('aria-valuenow', String(share * 100));
      bar.setAttribute('aria-valuetext', text);
    }
  };

  const showField = (cycle) => {
    const field = cycle.field ?? null;
    const atLeast = cycle.overrange === true;
    $('overrange').hidden = !atLeast;
    $('field').textContent = field === null ? ''
      : `${atLeast ? AT_LEAST : ''}${fieldText(field * FIELD_UNITS[fieldUnit].perMicrotesla)}`;
    const fundamental = cycle.fundamental ?? null;
    $('fundamental').textContent = fundamental === null ? '–'
      : `${twoDecimals.format(fundamental)}\u00a0Hz`;
    const thd = cycle.thd ?? null;
    $('thd').textContent = thd === null ? '–' : percent.format(thd);
    for (const group of ['public', 'occupational']) {
      showExposure(`exposure-${group}`, cycle.exposure?.[`icnirp2010_${group}`] ?? null, atLeast);
      showExposure(`exposure-${group}-wpm`, cycle.exposure?.[`icnirp2010_${group}_wpm`] ?? null,
        atLeast);
    }
  };

  const showCycle = (cycle) => {
    $('reading').textContent = cycle.shown;
    $('unit').textContent = symbolText(cycle.unit);
    $('range').textContent = cycle.range === null ? '–'
      : `${number.format(cycle.range)} ${symbolText(cycle.unit)}`;
    $('calibration').textContent = twoDecimals.format(cycle.calibration);
    $('status').dataset.status = cycle.status;
    $('status').textContent = STATUS_TEXT[cycle.status] ?? cycle.status;
    $('frequency-line').hidden = cycle.frequency === null;
    $('frequency').textContent = cycle.frequency ?? '';
    showField(cycle);
    showThreshold();
  };

  // Cycles come from the history and the events, both in order; one that
  // is already there is not taken twice.
  const addCycles = (list) => {
    let added = false;
    for (const cycle of list) {
      const time = Date.parse(cycle.time);
      if (!(time > lastTime)) continue;
      lastPoint = {
        x: time,
        y: cycle.reading,
        field: cycle.field ?? null,
        exposure: cycle.exposure?.icnirp2010_public ?? null,
      };
      cycles.push(lastPoint);
      lastTime = time;
      lastCycle = cycle;
      added = true;
    }
    if (!added) return;
    trim();
    showCycle(lastCycle);
    thresholdLine();
    chart.update('none');
  };

  const addMinutes = (list) => {
    const newest = minutes.length ? minutes[minutes.length - 1].x : -Infinity;
    for (const m of list) {
      const x = Date.parse(m.time);
      if (x > newest) minutes.push({ x, min: m.min, max: m.max, mean: m.mean });
    }
    minuteData();
  };

  // A meter busy writing other answers says when to ask again.
  class Busy extends Error {
    constructor(path, seconds) {
      super(`${path}: 503`);
      this.seconds = seconds;
    }
  }
  const getJson = async (path) => {
    const response = await fetch(path, { cache: 'no-store' });
    if (response.status === 503) {
      throw new Busy(path, Number(response.headers.get('Retry-After')) || 1);
    }
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    return response.json();
  };

  // The statistics are asked for once per cycle at most: a cycle that ends
  // while they are on their way asks again when they have come.
  let statisticsBusy = false;
  let statisticsDue = false;
  const showSummary = (id, summary) => {
    const cells = $(id).querySelectorAll('td');
    const values = [summary.min, summary.max, summary.mean];
    values.forEach((v, i) => { cells[i].textContent = v === null ? '–' : number.format(v); });
    cells[3].textContent = summary.good_share === null ? '–' : percent.format(summary.good_share);
  };
  const refreshStatistics = async () => {
    if (statisticsBusy) {
      statisticsDue = true;
      return;
    }
    statisticsBusy = true;
    try {
      const statistics = await getJson('/api/v1/statistics');
      for (const id of ['since_start', 'last_minute', 'last_hour']) showSummary(id, statistics[id]);
    } catch (error) {
      // The events' reconnection tells of a lost meter; the next cycle asks again.
    } finally {
      statisticsBusy = false;
      if (statisticsDue) {
        statisticsDue = false;
        refreshStatistics();
      }
    }
  };

  // The field's spectrum over the last seconds of blocks, while the last
  // cycle had its block: without one the server has none to look at. Two
  // seconds' bins lie some 0.5 Hz apart, in an answer of some 60 KB.
  const SPECTRUM_SECONDS = 2;
  const SPECTRUM_EVERY = 2000; // ms
  const hasBlock = () => (lastCycle?.field ?? null) !== null;
  let spectrum = null; // the last answer; null for none
  const spectrumChart = new Chart($('spectrum'), {
    type: 'line',
    data: {
      datasets: [
        {
          label: 'spektrum pole', data: [], parsing: false, borderColor: AQUA, borderWidth: 1,
          pointRadius: 0,
        },
        {
          label: 'složky', data: [], parsing: false, showLine: false, pointRadius: 3,
          borderColor: '#ffffff', backgroundColor: '#ffffff',
        },
      ],
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      normalized: true,
      color: '#ffffff',
      locale: 'cs-CZ',
      scales: {
        // The default band until an answer tells the meter's.
        x: {
          type: 'logarithmic',
          min: 10,
          max: 3000,
          title: { display: true, text: 'frekvence (Hz)', color: '#ffffff' },
          ticks: { color: '#ffffff' },
          grid: { color: '#333333' },
        },
        y: {
          beginAtZero: true,
          title: { display: true, text: '', color: '#ffffff' },
          ticks: { color: '#ffffff' },
          grid: { color: '#333333' },
        },
      },
      plugins: {
        tooltip: {
          callbacks: { title: (items) => `${twoDecimals.format(items[0].parsed.x)}\u00a0Hz` },
        },
      },
    },
  });

  // Tens of thousands of values are more than the chart has pixels: each
  // of about as many buckets as it is wide, even on the logarithmic axis,
  // keeps its strongest value, so that no peak is lost.
  const spectrumPoints = ({ first, step, values }, per) => {
    const buckets = Math.max(Math.round(spectrumChart.chartArea?.width ?? 0), 200);
    const low = Math.log(first > 0 ? first : step);
    const span = Math.log(first + step * (values.length - 1)) - low || 1;
    const points = [];
    let bucket = null;
    values.forEach((value, i) => {
      const x = first + i * step;
      if (!(x > 0)) return; // off a logarithmic axis
      const b = Math.floor(((Math.log(x) - low) / span) * buckets);
      const point = { x, y: value * per };
      if (b !== bucket) points.push(point);
      else if (point.y > points[points.length - 1].y) points[points.length - 1] = point;
      bucket = b;
    });
    return points;
  };

  // A component within half a bin of the span (at least 0.5 Hz) of a
  // multiple of the fundamental, and a little more for the multiple of the
  // fundamental's own error, is that harmonic; null for none.
  const harmonicNumber = (frequency, fundamental, seconds) => {
    const n = Math.round(frequency / fundamental);
    const tolerance = Math.max(0.5, 0.5 / seconds) + 1e-3 * n * fundamental;
    return n >= 1 && Math.abs(frequency - n * fundamental) <= tolerance ? n : null;
  };

  const cell = (text) => {
    const td = document.createElement('td');
    td.textContent = text;
    return td;
  };
  const showSpectrum = () => {
    const unit = FIELD_UNITS[fieldUnit];
    const components = spectrum?.components ?? [];
    // Without a tone there is nothing to draw.
    spectrumChart.data.datasets[0].data = components.length
      ? spectrumPoints(spectrum.spectrum, unit.perMicrotesla) : [];
    spectrumChart.data.datasets[1].data = components.map((c) => ({
      x: c.frequency, y: c.field * unit.perMicrotesla,
    }));
    if (spectrum) {
      const { first, step, values } = spectrum.spectrum;
      Object.assign(spectrumChart.options.scales.x,
        { min: first, max: first + step * Math.max(values.length - 1, 0) });
    }
    spectrumChart.options.scales.y.title.text = `pole (${unit.label})`;
    spectrumChart.update('none');

    $('components-field').textContent = `pole (${unit.label})`;
    // The fundamental is the strongest component.
    const strongest = Math.max(...components.map((c) => c.field));
    const rows = components.map((c) => {
      const n = spectrum.fundamental === null ? null
        : harmonicNumber(c.frequency, spectrum.fundamental, spectrum.seconds);
      const row = document.createElement('tr');
      row.append(cell(twoDecimals.format(c.frequency)),
        cell(fieldText(c.field * unit.perMicrotesla)),
        cell(n === null ? '–' : String(n)),
        cell(n === null ? '–' : percent.format(c.field / strongest)));
      return row;
    });
    if (!rows.length) {
      const row = document.createElement('tr');
      row.className = 'none';
      const td = cell('žádné složky');
      td.colSpan = 4;
      row.append(td);
      rows.push(row);
    }
    document.querySelector('#components tbody').replaceChildren(...rows);
  };

  let spectrumBusy = false;
  const refreshSpectrum = async () => {
    spectrumBusy = true;
    try {
      spectrum = await getJson(`/api/v1/spectrum?seconds=${SPECTRUM_SECONDS}`);
      // A cycle without a block may have come meanwhile.
      if (!hasBlock()) spectrum = null;
    } catch (error) {
      // A 503: the block is gone after all; a lost meter: the spectrum
      // shown would be of an old one.
      spectrum = null;
    } finally {
      spectrumBusy = false;
    }
    showSpectrum();
  };
  // Asked with a cycle's event, as soon as a block begins and then every
  // SPECTRUM_EVERY: the answer comes long before the next cycle could end
  // the block, where asked at any other time it might come just after
  // that cycle and before its event (a 503).
  let spectrumAsked = null; // performance.now() of the last request; null since the block began
  const spectrumDue = () => {
    if (!hasBlock()) {
      spectrumAsked = null;
      if (spectrum) {
        spectrum = null;
        showSpectrum();
      }
      return;
    }
    const now = performance.now();
    if (spectrumBusy || (spectrumAsked !== null && now - spectrumAsked < SPECTRUM_EVERY)) return;
    spectrumAsked = now;
    refreshSpectrum();
  };

  // Events that come while the history is on its way wait for it, so that
  // the cycles go in in their order.
  let pending = null;
  const connection = (state, text) => {
    $('connection').dataset.state = state;
    $('connection').textContent = text;
  };
  // While the events are connected, what the history is doing.
  const connected = (text) => {
    if ($('connection').dataset.state === 'open') connection('open', text);
  };
  // A busy meter is asked again after the time it names, for as long as
  // no newer connection of the events has asked in its place.
  let fills = 0;
  const fillFromHistory = async () => {
    const fill = ++fills;
    pending = [];
    const since = lastCycle ? `?since=${encodeURIComponent(lastCycle.time)}` : '';
    for (;;) {
      try {
        const answer = await getJson(`/api/v1/history${since}`);
        addMinutes(answer.minutes);
        addCycles(answer.cycles);
      } catch (error) {
        if (error instanceof Busy) {
          connected('připojeno, historie se načte za chvíli…');
          await new Promise((resolve) => { setTimeout(resolve, error.seconds * 1000); });
          if (fill !== fills) return;
          continue;
        }
        connection('lost', 'historie nedostupná');
      }
      break;
    }
    connected('připojeno');
    addCycles(pending);
    pending = null;
    refreshStatistics();
  };

  const events = new EventSource('/api/v1/events');
  events.addEventListener('open', () => {
    connection('open', 'připojeno');
    fillFromHistory();
  });
  events.addEventListener('error', () => connection('lost', 'spojení ztraceno, připojuje se znovu…'));
  events.addEventListener('message', (event) => {
    const cycle = JSON.parse(event.data);
    if (pending) {
      pending.push(cycle);
      return;
    }
    addCycles([cycle]);
    refreshStatistics();
    spectrumDue();
  });

  const input = $('threshold');
  const thresholdOnChoice = $('threshold-on');
  const fieldUnitChoice = $('field-unit');
  const showSettings = (settings) => {
    input.value = settings.threshold;
    thresholdOnChoice.value = settings.on;
    fieldUnitChoice.value = settings.unit;
  };
  showSettings(initial);
  showThreshold();
  showSpectrum();
  const applySettings = () => {
    threshold = parseThreshold(input.value);
    thresholdOn = thresholdOnChoice.value;
    fieldUnit = fieldUnitChoice.value;
    const parameters = new URLSearchParams();
    if (threshold !== null) parameters.set('threshold', input.value.trim());
    if (thresholdOn !== 'reading') parameters.set('threshold_on', thresholdOn);
    if (fieldUnit !== 'uT') parameters.set('field_unit', fieldUnit);
    const hash = parameters.toString() ? `#${parameters}` : '';
    history.replaceState(null, '', `${location.pathname}${location.search}${hash}`);
    if (lastCycle) showField(lastCycle);
    showSpectrum();
    showThreshold();
    thresholdLine();
    chart.update('none');
  };
  input.addEventListener('input', applySettings);
  thresholdOnChoice.addEventListener('change', applySettings);
  // A threshold on the field keeps its level in the new unit.
  fieldUnitChoice.addEventListener('change', () => {
    if (thresholdOn === 'field' && threshold !== null) {
      const value = (threshold * FIELD_UNITS[fieldUnitChoice.value].perMicrotesla)
        / FIELD_UNITS[fieldUnit].perMicrotesla;
      // With the decimal comma of the page's own numbers.
      input.value = String(Number(value.toPrecision(12))).replace('.', ',');
    }
    applySettings();
  });
  window.addEventListener('hashchange', () => {
    showSettings(fromAddress());
    applySettings();
  });
})();
