"""A Parquet chat log read as plain text on a Dask cluster of worker processes.

Each partition's message column goes to vorlet_ext.plain_text_column as the Arrow array it
already is (read with pyarrow-backed dtypes, so nothing is converted on the way), and comes back
as a new Arrow column. The translation table is sent to each worker once (Language pickles),
and the result equals what one process makes of the whole log.

    python examples/dask_columns.py                  # writes a log of 200,000 lines first
    python examples/dask_columns.py --log chat/ --workers 4
"""
import argparse
import os
import pathlib
import tempfile
import time

import dask.dataframe as dd
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
from distributed import Client, LocalCluster

import vorlet_ext

CORPUS = pathlib.Path(__file__).resolve().parent.parent / "bench" / "data" / "components.jsonl"
# The game's English patterns of the keys in the log (Language.from_minecraft_data() has all).
LANGUAGE = vorlet_ext.Language({
    "chat.type.text": "<%s> %s",
    "chat.type.announcement": "[%s] %s",
    "chat.type.advancement.task": "%s has made the advancement %s",
    "commands.message.display.incoming": "%s whispers to you: %s",
    "multiplayer.player.joined": "%s joined the game",
    "multiplayer.player.left": "%s left the game",
    "death.attack.mob": "%s was slain by %s",
    "death.fell.accident.generic": "%s fell from a high place",
})


def write_log(folder, rows, files=4):
    """A chat log of `rows` lines in `files` Parquet files: time, player and message (JSON)."""
    components = CORPUS.read_text(encoding="utf-8").splitlines()
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    per_file = -(-rows // files)
    for f in range(files):
        first = f * per_file
        n = max(0, min(per_file, rows - first))
        messages = [components[(first + i) % len(components)] for i in range(n)]
        table = pa.table({
            "time": pa.array(range(first, first + n), pa.int64()),
            "player": pa.array([f"player{(first + i) % 97}" for i in range(n)]),
            "message": pa.array(messages, pa.string()),
        })
        pq.write_table(table, folder / f"part-{f}.parquet")
    return folder


def plain_text(partition, language, threads):
    """The partition with a column `text`: its messages as the game shows them."""
    messages = pa.array(partition["message"].array)  # the Arrow array itself
    text = vorlet_ext.plain_text_column(messages, language=language, errors="null",
                                        threads=threads)
    return partition.assign(text=pd.Series(pd.arrays.ArrowExtensionArray(pa.array(text)),
                                           index=partition.index))


def on_cluster(client, log):
    """The log's plain text, partition by partition on the cluster's workers, in time order;
    each worker's share of the cores runs its partition."""
    workers = len(client.scheduler_info()["workers"])
    threads = max(1, (os.cpu_count() or 1) // workers)
    language = client.scatter(LANGUAGE, broadcast=True)  # once per worker
    frame = dd.read_parquet(log, dtype_backend="pyarrow")
    meta = frame._meta.assign(text=pd.Series([], dtype=pd.ArrowDtype(pa.string())))
    result = frame.map_partitions(plain_text, language, threads, meta=meta).compute()
    text = pa.array(result.sort_values("time")["text"].array)  # Arrow again, without a copy
    return text.combine_chunks() if isinstance(text, pa.ChunkedArray) else text


def in_one_process(log):
    """The same in this process: the whole log as one column."""
    table = pq.read_table(log).sort_by("time")
    return pa.array(vorlet_ext.plain_text_column(table["message"], language=LANGUAGE,
                                                 errors="null"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", help="a folder of Parquet files with a 'message' column")
    parser.add_argument("--rows", type=int, default=200_000)
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        log = pathlib.Path(args.log) if args.log else write_log(scratch, args.rows)
        start = time.perf_counter()
        single = in_one_process(log)
        one = time.perf_counter() - start
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            on_cluster(client, log)  # the workers import vorlet_ext and receive the table
            start = time.perf_counter()
            result = on_cluster(client, log)
            cluster_time = time.perf_counter() - start
        got = result
        rows = len(single)
        print(f"{rows:,} messages, {args.workers} workers")
        print(f"  one process: {one:.2f} s, {rows / one / 1e6:.2f} M rows/s")
        print(f"  cluster:     {cluster_time:.2f} s, {rows / cluster_time / 1e6:.2f} M rows/s"
              " (reading the Parquet files and gathering the frame included)")
        print(f"  equal to one process: {got.to_pylist() == single.to_pylist()}")
        print(f"  first line: {got[0].as_py()!r}")


if __name__ == "__main__":
    main()
