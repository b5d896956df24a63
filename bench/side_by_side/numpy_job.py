#!/usr/bin/env python3
"""The analyze job as a straightforward numpy/scipy script, for the side-by-side benchmark.

    numpy_job.py RECORDING OUTDIR

Reads a one-record text recording (a "Time [s]" column, then "Pressure", "Volume" and optional
further channels, tab-separated, '#' comment lines), finds one loop per beat from the pressure
peaks (at least 20 pressure units of prominence), computes each loop's parameters, fits the
relations over the loops and writes OUTDIR/loops.tsv and OUTDIR/relations.txt. It is the work
`vireonix analyze` does, written as a numpy/scipy user would write it: whole-array operations
where they are natural, one pass of Python per loop where the loop's own data are needed, scipy
for the peaks and the non-linear fits. Its numbers are close to the tool's, not identical: the
end-diastolic point is the foot of the upstroke by a simpler rule, Tau (Weiss) is fitted on the
logarithm of the pressure, and the tangent ESPVR is left out.
"""
import os
import sys

import numpy as np
from scipy import optimize, signal


def read_recording(path):
    titles = None
    skip = 0
    with open(path, "rb") as f:
        for line in f:
            skip += 1
            text = line.decode("utf-8").strip()
            if not text or text.startswith("#"):
                continue
            titles = [field.split("[")[0].strip() for field in text.split("\t")]
            break
    data = np.loadtxt(path, delimiter="\t", comments="#", skiprows=skip, dtype=np.float64)
    if data.ndim != 2 or data.shape[0] < 2:
        sys.exit("numpy_job.py: no samples")
    return titles, data


def end_diastolic_points(p, dt):
    peaks, _ = signal.find_peaks(p, prominence=20.0)
    dp = np.gradient(p, dt)
    edps = []
    previous = 0
    for peak in peaks:
        lo = previous + int(np.argmin(p[previous:peak])) if peak > previous else peak
        rise = dp[lo:peak]
        if rise.size < 3:
            previous = peak
            continue
        # The foot of the upstroke: the last sample before the steepest rise whose slope is at
        # most a tenth of it.
        steepest = int(np.argmax(rise))
        flat = np.nonzero(rise[:steepest] <= 0.1 * rise[steepest])[0]
        edps.append(lo + (int(flat[-1]) if flat.size else 0))
        previous = peak
    return np.asarray(edps, dtype=np.int64)


def tau_weiss(p, dp, dt):
    start = int(np.argmin(dp))
    window = p[start:]
    # The window runs while the pressure stays positive and keeps falling.
    stops = np.nonzero((window[1:] <= 0) | (window[1:] >= window[:-1]))[0]
    end = int(stops[0]) + 1 if stops.size else window.size
    window = window[:end]
    if window.size < 3:
        return np.nan
    t = np.arange(window.size) * dt
    k, _ = np.polyfit(t, np.log(window), 1)
    return -1000.0 / k if k < 0 else np.nan


COLUMNS = ["SW", "HR", "Ped", "Ved", "Pes", "Ves", "Pmax", "Pmin", "Vmax", "Vmin", "dPdtmax",
           "dPdtmin", "dVdtmax", "dVdtmin", "SV", "EF", "Tau", "Pmean", "Ea", "PowMax"]


def analyse_loops(p, v, edps, dt):
    rows = []
    for first, last in zip(edps[:-1], edps[1:]):
        lp = p[first:last]
        lv = v[first:last]
        dp = np.gradient(lp, dt)
        dv = np.gradient(lv, dt)
        es = int(np.argmax(lp / lv))
        sw = 0.5 * abs(np.dot(lv, np.roll(lp, -1)) - np.dot(lp, np.roll(lv, -1)))
        sv = lv.max() - lv.min()
        pes = lp[es]
        rows.append([
            sw, 60.0 / ((last - first) * dt), lp[0], lv[0], pes, lv[es], lp.max(), lp.min(),
            lv.max(), lv.min(), dp.max(), dp.min(), dv.max(), dv.min(), sv,
            100.0 * sv / lv.max(), tau_weiss(lp, dp, dt), lp.mean(), pes / sv if sv else np.nan,
            np.max(lp * dv)])
    return np.asarray(rows)


def line_fit(x, y):
    slope, intercept = np.polyfit(x, y, 1)
    r2 = 1.0 - np.sum((y - (slope * x + intercept)) ** 2) / np.sum((y - y.mean()) ** 2)
    return slope, intercept, r2


def relations(table):
    c = {name: table[:, i] for i, name in enumerate(COLUMNS)}
    out = []
    n = len(table)
    slope, intercept, r2 = line_fit(c["Ves"], c["Pes"])
    out.append(f"ESPVR linear: slope={slope:.9g} intercept={intercept:.9g} r2={r2:.9g} n={n}")
    c2, c1, c0 = np.polyfit(c["Ves"], c["Pes"], 2)
    fit = c0 + c1 * c["Ves"] + c2 * c["Ves"] ** 2
    r2q = 1.0 - np.sum((c["Pes"] - fit) ** 2) / np.sum((c["Pes"] - c["Pes"].mean()) ** 2)
    out.append(f"ESPVR quadratic: c0={c0:.9g} c1={c1:.9g} c2={c2:.9g} r2={r2q:.9g} n={n}")
    values, vectors = np.linalg.eigh(np.cov(c["Ves"], c["Pes"]))
    direction = vectors[:, np.argmax(values)]
    ps = direction[1] / direction[0]
    pi = c["Pes"].mean() - ps * c["Ves"].mean()
    r = np.corrcoef(c["Ves"], c["Pes"])[0, 1]
    out.append(f"ESPVR perpendicular: slope={ps:.9g} intercept={pi:.9g} r={r:.9g} n={n}")
    es, ei, er2 = line_fit(c["Ved"], c["Ped"])
    out.append(f"EDPVR linear: slope={es:.9g} intercept={ei:.9g} r2={er2:.9g} n={n}")
    (a, k), _ = optimize.curve_fit(lambda x, a, k: a * np.exp(k * x), c["Ved"], c["Ped"],
                                   p0=(max(ei, 1e-3), 0.01), maxfev=2000)
    fit = a * np.exp(k * c["Ved"])
    xr2 = 1.0 - np.sum((c["Ped"] - fit) ** 2) / np.sum((c["Ped"] - c["Ped"].mean()) ** 2)
    out.append(f"EDPVR exponential: A={a:.9g} k={k:.9g} r2={xr2:.9g} n={n}")
    v0 = -intercept / slope
    pva = c["SW"] + 0.5 * c["Pes"] * (c["Ves"] - v0)
    vs, vi, vr2 = line_fit(c["Pes"], pva)
    out.append(f"PVA-ESP linear: slope={vs:.9g} intercept={vi:.9g} r2={vr2:.9g} n={n}")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: numpy_job.py RECORDING OUTDIR")
    path, outdir = sys.argv[1], sys.argv[2]
    titles, data = read_recording(path)
    pressure = titles.index("Pressure") if "Pressure" in titles else 1
    volume = titles.index("Volume") if "Volume" in titles else 2
    dt = data[1, 0] - data[0, 0]
    p = data[:, pressure].astype(np.float32).astype(np.float64)
    v = data[:, volume].astype(np.float32).astype(np.float64)
    edps = end_diastolic_points(p, dt)
    table = analyse_loops(p, v, edps, dt)
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "loops.tsv"), "w") as f:
        f.write("Record\tLoop\tFirst sample\tStatus\t" + "\t".join(COLUMNS) + "\n")
        for i, (first, row) in enumerate(zip(edps, table)):
            f.write(f"1\t{i + 1}\t{first}\t0\t" + "\t".join(f"{x:.9g}" for x in row) + "\n")
    with open(os.path.join(outdir, "relations.txt"), "w") as f:
        f.write(relations(table))
    print(f"Loops found: {len(table)}")


if __name__ == "__main__":
    main()
