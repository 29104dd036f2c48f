"""Times reading a WZA job whole from Python, as a user does: the job read
with every layer's points and each sequence's points taken as an array.
Prints the fastest of RUNS times in seconds, read alone and with the
arrays, each run in new memory (freed memory handed back to the system
first, as the C++ side does).

usage: read_job.py JOB RUNS"""
import ctypes
import gc
import sys
import time

import tessshared


def hand_back_memory():
    gc.collect()
    try:
        ctypes.CDLL(None).malloc_trim(0)
    except AttributeError:
        pass


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    read_times, array_times = [], []
    for _ in range(runs):
        hand_back_memory()
        start = time.perf_counter()
        toolpath = tessshared.read_toolpath(path)
        read = time.perf_counter()
        arrays = [sequence.points for layer in toolpath.layers for sequence in layer.sequences]
        done = time.perf_counter()
        read_times.append(read - start)
        array_times.append(done - start)
        del toolpath, arrays
    print(min(read_times), min(array_times))


if __name__ == "__main__":
    main()
