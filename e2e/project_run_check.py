# What a project run must have done to the files, from dumps taken before and after it:
#   project_run_check.py archive|delete PROJECT LOG_BEFORE ARC_BEFORE LOG_AFTER ARC_AFTER
# The project's entries are gone from LOG.DAT and every other entry is untouched; an archive
# run put exactly those entries, with the same values, into ARCHIVE.DAT and lost none there,
# a delete run left ARCHIVE.DAT as it was.
import collections, csv, sys

run, project, log_before, arc_before, log_after, arc_after = sys.argv[1:]
FIELDS = ['PROJECT', 'CLIENT', 'DATE', 'HOURS', 'JOB', 'STATUS', 'RATE', 'TOTAL']


def entries(path, keep=lambda r: True):
    return collections.Counter(tuple(r[f] for f in FIELDS)
                               for r in csv.DictReader(open(path, newline='', encoding='utf-8')) if keep(r))


ours = lambda r: r['PROJECT'] == project
others = lambda r: r['PROJECT'] != project
moved = entries(log_before, ours)
assert sum(moved.values()) > 0, "the project had no entries"
assert not entries(log_after, ours), "entries of the project are still in LOG.DAT"
assert entries(log_after, others) == entries(log_before, others), "other log entries changed"
if run == 'archive':
    added = entries(arc_after) - entries(arc_before)
    assert added == moved, f"ARCHIVE.DAT gained {sum(added.values())} entries, the project had {sum(moved.values())}"
    assert entries(arc_before) - entries(arc_after) == collections.Counter(), "archived entries were lost"
else:
    assert entries(arc_after) == entries(arc_before), "ARCHIVE.DAT changed"
print(f"{sum(moved.values())} entries of {project} {run}d")
