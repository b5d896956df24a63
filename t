#
 
Cardyx

Cardyx
 
is
 
a
 
pressure–volume
 
loop
 
analysis
 
module.
 
It
 
calibrates
 
ventricular
 
pressure
 
and

conductance/admittance
 
channels,
 
finds
 
one
 
loop
 
per
 
heart
 
beat,
 
computes
 
31
 
haemodynamic

parameters
 
per
 
loop,
 
fits
 
ESPVR,
 
EDPVR,
 
PRSW
 
and
 
the
 
other
 
load-independent
 
relations,
 
and
 
shows

them
 
in
 
views,
 
tables
 
and
 
exports.

The
 
module
 
is
 
a
 
shared
 
library
 
(`libcardyx.so`)
 
that
 
a
 
recording
 
host
 
loads.
 
On
 
Linux
 
the
 
project

carries
 
its
 
own
 
small
 
stand-ins
 
for
 
the
 
host
 
(`host/`,
 
with
 
the
 
`vireonix`
 
command)
 
and
 
for
 
the

platform
 
the
 
module
 
is
 
written
 
against
 
(`platform/`:
 
COM,
 
Win32
 
windows
 
and
 
drawing,
 
OWL,
 
ATL/WTL,

images
 
and
 
themes),
 
headless
 
and
 
deterministic,
 
drawing
 
through
 
Cairo.

##
 
Quick
 
start

`scripts/demo.sh`
 
builds
 
the
 
command
 
and
 
the
 
module
 
and
 
analyses
 
the
 
bundled
 
recording.
 
The

command
 
is
 
then
 
`build/bin/vireonix`
 
(the
 
module
 
it
 
loads,
 
`libcardyx.so`,
 
sits
 
beside
 
it);

`build/bin/vireonix`
 
alone
 
lists
 
its
 
sub-commands,
 
`build/bin/vireonix
 
help
 
analyze`
 
(or

`analyze
 
--help`)
 
explains
 
every
 
option
 
and
 
what
 
each
 
of
 
its
 
values
 
means.

```

$
 
build/bin/vireonix
 
analyze
 
examples/mouse_lv_preload_reduction.txt
 
--out
 
out/demo
 
--table
 
out/demo/table.csv

Recording:
 
examples/mouse_lv_preload_reduction.txt
 
(1
 
record,
 
20000
 
samples
 
at
 
1000
 
Hz)

Loops
 
found:
 
188

Mean
 
heart
 
rate:
 
570.0
 
beats/min

ESPVR
 
slope
 
(Ees):
 
5.9671
 
mmHg/µL

ESPVR
 
V0:
 
1.9049
 
µL

Wrote
 
out/demo/loops.tsv

Wrote
 
out/demo/relations.txt

Wrote
 
out/demo/table.csv

$
 
build/bin/vireonix
 
plot
 
examples/mouse_lv_preload_reduction.txt
 
--out
 
out/demo
 
--sv-mode
 
1

Loops
 
plotted:
 
188

Wrote
 
out/demo/pv-loops.png

$
 
build/bin/vireonix
 
analyze
 
examples/mouse_lv_preload_reduction.txt
 
--tau
 
9

vireonix
 
analyze:
 
--tau:
 
"9"
 
is
 
not
 
one
 
of
 
0,
 
1,
 
2,
 
3
 
(see
 
vireonix
 
analyze
 
--help)

```

Every
 
sub-command
 
exits
 
0
 
when
 
done,
 
1
 
when
 
the
 
work
 
fails
 
(one
 
line
 
on
 
stderr
 
naming
 
what
 
and
 
why,

such
 
as
 
"cannot
 
load
 
the
 
module
 
PATH:
 
no
 
such
 
file"),
 
2
 
for
 
a
 
usage
 
error
 
(one
 
line
 
naming
 
the

option,
 
in
 
the
 
command's
 
own
 
words:
 
an
 
unknown
 
option,
 
an
 
argument
 
it
 
does
 
not
 
take
 
named
 
whole,

one
 
after
 
`--`
 
never
 
taken
 
for
 
an
 
option,
 
an
 
option
 
given
 
twice,
 
an
 
empty
 
file
 
name
 
such
 
as

`--module
 
''`,
 
`help`
 
of
 
a
 
name
 
that
 
is
 
no
 
command;
 
a
 
value
 
a
 
setting's
 
rule
 
refuses,
 
at

whatever
 
door
 
it
 
comes
 
in,
 
such
 
as
 
a
 
channel
 
or
 
loop
 
the
 
recording
 
does
 
not
 
have:
 
`--pressure
 
7`,

`--set
 
1.1=6`,
 
a
 
workflow
 
line's
 
channel
 
or
 
record,
 
in
 
the
 
rule's
 
words).
 
A
 
message
 
quotes
 
outside
 
text
 
(a
 
value,
 
a

field,
 
a
 
name)
 
by
 
one
 
rule:
 
control
 
characters
 
escaped
 
(`\n`,
 
`\uXXXX`),
 
characters
 
that

reorder
 
or
 
hide
 
text
 
(bidirectional
 
controls
 
such
 
as
 
U+202E,
 
zero-width
 
characters,
 
a
 
byte-order

mark)
 
shown
 
by
 
their
 
codes,
 
bytes
 
that
 
are
 
no
 
UTF-8
 
as
 
`\xHH`,
 
and
 
only
 
its
 
first
 
200
 
bytes

(40
 
for
 
a
 
recording's
 
fields),
 
then
 
`...`.
 
Written
 
files
 
are
 
announced
 
as
 
`Wrote
 
PATH`
 
and
 
written
 
atomically,
 
a
 
run's
 
files
 
as
 
one

set
 
whatever
 
folders
 
they
 
lie
 
in
 
(`analyze`,
 
`run`,
 
`render`,
 
`document
 
--out`
 
and
 
`--save`;
 
`plot`

and
 
each
 
file
 
of
 
`workflow`
 
alone):
 
each
 
is
 
written
 
into
 
a
 
new
 
file
 
beside
 
its
 
target
 
(never

through
 
a
 
file
 
already
 
there,
 
whose
 
name
 
is
 
then
 
left
 
alone;
 
names
 
up
 
to
 
255
 
bytes),
 
synced,
 
and

put
 
in
 
place
 
only
 
once
 
all
 
are
 
written,
 
the
 
old
 
files
 
kept
 
until
 
the
 
last
 
is
 
in
 
place.
 
When
 
one

cannot
 
be
 
written
 
or
 
put
 
in
 
place,
 
whatever
 
the
 
system's
 
error
 
("cannot
 
write
 
PATH:
 
<the
 
system's

reason>",
 
also
 
"File
 
too
 
large"
 
past
 
a
 
file
 
size
 
limit),
 
the
 
run
 
fails
 
with
 
exit
 
code
 
1
 
and
 
every

earlier
 
file
 
of
 
its
 
set
 
as
 
it
 
was,
 
and
 
the
 
folders
 
it
 
made
 
are
 
removed
 
(but
 
`workflow`'s:
 
its
 
folder

keeps
 
the
 
files
 
of
 
the
 
lines
 
that
 
ran
 
and
 
`workflow.log`,
 
which
 
says
 
what
 
failed,
 
as
 
it
 
does
 
when
 
a

line
 
of
 
the
 
script
 
fails);
 
every
 
output
 
option
 
makes
 
the
 
folders
 
its
 
path
 
lacks,
 
as
 
`--out`
 
does

(`--table`,
 
`--save`,
 
`--record`,
 
`--save-settings`),
 
and
 
a
 
folder
 
that
 
cannot
 
be
 
made
 
fails
 
the
 
run

(exit
 
code
 
1)
 
with
 
the
 
system's
 
reason
 
("cannot
 
create
 
the
 
folder
 
DIR:
 
File
 
name
 
too
 
long").
 
A
 
line

saying
 
why
 
nothing
 
was
 
written
 
(`run`'s
 
"no
 
analysis
 
at
 
the
 
end",
 
the
 
"no
 
loops
 
found"
 
lines)
 
goes

to
 
stderr.
 
Outputs
 
are
 
told
 
apart
 
by
 
their
 
folder's
 
identity
 
and
 
their
 
name,
 
so
 
a
 
file
 
still
 
to
 
be

made
 
is
 
the
 
same
 
file
 
through
 
any
 
path
 
(a
 
link,
 
a
 
bind
 
mount
 
of
 
its
 
folder).
 
A
 
journal
 
or
 
temporary

name
 
another's
 
file
 
took
 
is
 
skipped
 
for
 
another
 
name.

Runs
 
writing
 
into
 
the
 
same
 
folders
 
take
 
turns,
 
in
 
whatever
 
order
 
they
 
name
 
them
 
(a
 
folder
 
reached

by
 
two
 
paths
 
is
 
one
 
folder).
 
After
 
a
 
run
 
killed
 
at
 
any
 
point,
 
the
 
next
 
run
 
into
 
any
 
one
 
of
 
its

folders
 
leaves
 
the
 
whole
 
earlier
 
set
 
or
 
the
 
whole
 
new
 
one
 
in
 
every
 
folder
 
of
 
the
 
set
 
(the
 
new
 
one

once
 
every
 
file
 
of
 
it
 
was
 
written
 
and
 
synced,
 
also
 
on
 
a
 
file
 
system
 
that
 
cannot
 
exchange
 
two

files),
 
and
 
removes
 
what
 
the
 
killed
 
run
 
left
 
in
 
the
 
folders
 
of
 
the
 
set
 
(in
 
a
 
folder
 
the
 
run
 
had
 
not

yet
 
named
 
in
 
the
 
others'
 
journals,
 
or
 
after
 
it
 
had
 
removed
 
its
 
journal
 
there,
 
what
 
is
 
left
 
goes

with
 
the
 
next
 
run
 
into
 
that
 
folder):
 
only
 
files
 
named
 
by
 
its
 
journal
 
(`.vireonix-commit-PID`,
 
kept

in
 
each
 
folder
 
while
 
a
 
run
 
writes),
 
owned
 
by
 
the
 
same
 
user;
 
an
 
empty
 
or
 
torn
 
journal
 
of
 
a
 
dead
 
run

is
 
removed,
 
a
 
journal
 
of
 
any
 
other
 
kind
 
is
 
reported
 
on
 
stderr
 
(once
 
a
 
run)
 
and
 
left
 
alone,
 
and
 
no

other
 
file
 
is
 
touched.
 
Each
 
write
 
of
 
a
 
journal
 
ends
 
it
 
with
 
a
 
seal,
 
the
 
hash
 
of
 
every
 
byte
 
before

it,
 
so
 
a
 
journal
 
altered
 
anywhere,
 
cut
 
anywhere
 
(by
 
one
 
byte
 
too,
 
or
 
right
 
after
 
its
 
commit
 
mark)

or
 
grown
 
by
 
other
 
bytes
 
no
 
longer
 
reads
 
(a
 
journal
 
of
 
the
 
earlier
 
version
 
2,
 
without
 
the
 
seal,

no
 
longer
 
reads
 
where
 
its
 
last
 
record
 
is
 
cut
 
short,
 
or
 
its
 
commit
 
mark
 
cut
 
while
 
a
 
file
 
of
 
its

set
 
is
 
in
 
place;
 
one
 
altered
 
or
 
cut
 
elsewhere
 
cannot
 
be
 
told).
 
Whatever
 
stands
 
at
 
the
 
name
 
a

journal
 
of
 
a
 
set
 
that
 
reads
 
gives
 
that
 
set's
 
journal
 
in
 
a
 
folder
 
and
 
does
 
not
 
read
 
as
 
it
 
(cut,

altered,
 
of
 
another
 
version,
 
other
 
bytes,
 
too
 
large,
 
a
 
link,
 
a
 
FIFO,
 
a
 
folder,
 
another
 
user's;

one
 
that
 
cannot
 
be
 
opened
 
for
 
want
 
of
 
permission
 
"cannot
 
be
 
reached"),
 
and
 
a
 
journal
 
that
 
no

longer
 
reads
 
while
 
its
 
run's
 
temporaries
 
are
 
beside
 
it
 
or
 
while
 
its
 
bytes
 
still
 
name
 
a
 
folder
 
of

the
 
set
 
whose
 
journal
 
names
 
it,
 
cannot
 
be
 
trusted
 
for
 
its
 
folder's
 
files,
 
some
 
of
 
which
 
may
 
be
 
in

place:
 
before
 
anything
 
is
 
touched
 
or
 
printed,
 
a
 
run
 
into
 
any
 
folder
 
of
 
the
 
set
 
fails
 
(exit
 
code
 
1:
 
"cannot
 
finish

an
 
earlier
 
run's
 
set
 
(D/.vireonix-commit-PID):
 
its
 
journal
 
E/.vireonix-commit-PID
 
does
 
not
 
read
 
…:

nothing
 
of
 
the
 
set
 
is
 
touched
 
and
 
every
 
journal
 
kept;
 
…").
 
The
 
line
 
goes
 
on
 
with
 
the
 
way
 
the
 
set

goes,
 
by
 
the
 
rule
 
recovery
 
follows
 
applied
 
to
 
what
 
its
 
journals
 
that
 
read
 
prove
 
("the
 
set
 
goes

forward,
 
to
 
its
 
new
 
files"
 
or
 
"back,
 
to
 
its
 
earlier
 
files";
 
where
 
the
 
journal
 
that
 
does
 
not
 
read

could
 
turn
 
it,
 
"which
 
way
 
the
 
set
 
goes
 
cannot
 
be
 
told",
 
with
 
nothing
 
to
 
run),
 
and
 
the
 
shell

commands
 
that
 
leave
 
that
 
folder
 
whole
 
that
 
way,
 
each
 
file
 
of
 
it

told
 
by
 
what
 
the
 
damaged
 
journal
 
still
 
says
 
of
 
it
 
and
 
checked
 
against
 
the
 
file
 
there
 
(its
 
inode

number,
 
size
 
and
 
time
 
or
 
bytes):
 
"run
 
in
 
a
 
shell:
 
rm
 
-f
 
--
 
E/t.csv.tmp-PID;
 
mv
 
-f
 
--
 
…;
 
rm
 
-f
 
--

E/.vireonix-commit-PID;
 
vireonix
 
give-up
 
D/.vireonix-commit-PID",
 
which,
 
run
 
as
 
printed,
 
gives
 
the

whole
 
set.
 
Where
 
no
 
journal
 
of
 
the
 
set
 
reads,
 
or
 
a
 
file
 
of
 
that
 
folder
 
can
 
no
 
longer
 
be
 
told,
 
it

says
 
so
 
instead:
 
that
 
folder's
 
files
 
are
 
to
 
be
 
checked
 
by
 
hand
 
(no
 
temporary
 
removed
 
before
 
what

it
 
holds
 
is
 
told),
 
that
 
folder
 
left
 
whole
 
the
 
way
 
the
 
set
 
goes
 
and
 
that
 
journal
 
removed,
 
after

which
 
giving
 
up
 
a
 
journal
 
of
 
the
 
set
 
in
 
another
 
folder
 
settles
 
the
 
rest;
 
where
 
a
 
folder
 
of
 
the
 
set

cannot
 
be
 
reached,
 
it
 
says
 
that
 
folder
 
blocks
 
the
 
set
 
and
 
advises
 
nothing.
 
A
 
folder
 
that
 
cannot
 
be

written
 
is
 
named
 
only
 
after
 
a
 
journal
 
that
 
does
 
not
 
read.
 
The
 
killed
 
run's
 
set
 
is
 
finished
 
whole
 
or
 
not
 
at
 
all:
 
while
 
a
 
folder
 
of
 
it

cannot
 
be
 
reached
 
or
 
written
 
(moved
 
away,
 
read-only,
 
or
 
another
 
folder
 
made
 
at
 
its
 
path:
 
a
 
folder

is
 
the
 
set's
 
by
 
its
 
identity,
 
not
 
its
 
path,
 
so
 
a
 
folder
 
of
 
the
 
set
 
moved
 
and
 
run
 
into
 
at
 
its
 
new

path
 
is
 
still
 
the
 
set's),
 
a
 
run
 
into
 
any
 
of
 
its
 
folders
 
fails
 
(exit

code
 
1:
 
"cannot
 
finish
 
an
 
earlier
 
run's
 
set
 
(D/.vireonix-commit-PID):
 
its
 
folder
 
E
 
cannot
 
be

written:
 
Read-only
 
file
 
system;
 
…")
 
and
 
touches
 
none
 
of
 
them;
 
the
 
next
 
run
 
that
 
reaches
 
every

folder
 
finishes
 
it
 
(a
 
folder
 
that
 
cannot
 
be
 
opened
 
for
 
another
 
reason
 
than
 
its
 
absence,
 
such
 
as

no
 
permission
 
or
 
an
 
I/O
 
error,
 
is
 
named
 
with
 
the
 
reason:
 
"…:
 
its
 
folder
 
E
 
cannot
 
be
 
reached:

Permission
 
denied;
 
it
 
is
 
finished
 
by
 
the
 
next
 
run
 
that
 
reaches
 
every
 
folder
 
of
 
it").
 
Where
 
the

folder
 
is
 
not
 
there
 
(missing,
 
a
 
path
 
that
 
leads
 
to
 
no
 
folder:
 
a
 
part
 
of
 
it
 
that
 
is
 
no
 
folder,
 
a

loop
 
of
 
symbolic
 
links,
 
a
 
stale
 
network
 
handle;
 
or
 
another
 
folder
 
at
 
its
 
path)
 
the
 
line
 
says
 
so
 
and
 
how
 
to
 
give
 
the
 
set
 
up
 
should
 
the
 
folder
 
be
 
gone
 
for
 
good
 
("…:
 
its
 
folder
 
E

cannot
 
be
 
reached:
 
No
 
such
 
file
 
or
 
directory;
 
the
 
next
 
run
 
that
 
reaches
 
every
 
folder
 
of
 
it

finishes
 
it,
 
and
 
if
 
that
 
folder
 
is
 
gone
 
for
 
good
 
the
 
set
 
can
 
never
 
be
 
finished:
 
"vireonix
 
give-up

D/.vireonix-commit-PID"
 
gives
 
it
 
up,
 
…",
 
the
 
path
 
quoted
 
where
 
it
 
needs
 
it
 
so
 
that
 
the
 
command

pastes
 
into
 
bash
 
as
 
the
 
line
 
shows
 
it:
 
in
 
single
 
quotes,
 
a
 
character
 
the
 
line
 
shows
 
by
 
an
 
escape

(a
 
control
 
character
 
such
 
as
 
a
 
tab
 
or
 
a
 
newline,
 
U+202E,
 
a
 
byte
 
that
 
is
 
no
 
UTF-8)
 
as
 
bash's

`$'\xHH'`
 
of
 
its
 
bytes,
 
and
 
after
 
`--`
 
where
 
it
 
starts
 
with
 
`-`):

`vireonix
 
give-up`
 
(below)
 
settles
 
each
 
folder
 
of
 
the

set
 
still
 
there
 
whole
 
and
 
leaves
 
the
 
missing
 
one
 
out.
 
Before
 
any
 
file
 
of
 
the
 
set
 
is
 
put
 
in
 
place,

every
 
temporary
 
in
 
every
 
folder
 
of
 
it
 
is
 
checked
 
to
 
be
 
the
 
file
 
the
 
run
 
wrote
 
(the
 
same
 
file,
 
by

its
 
device,
 
inode
 
number,
 
size
 
and
 
modification
 
time
 
as
 
it
 
was
 
synced,
 
or
 
its
 
bytes
 
where
 
it
 
was

touched
 
since:
 
not
 
deleted,
 
nor
 
replaced
 
by
 
a
 
copy,
 
a
 
folder,
 
a
 
link
 
or
 
another
 
file
 
the
 
system

gave
 
its
 
inode
 
number;
 
an
 
earlier
 
file
 
set
 
aside
 
likewise):
 
where
 
one
 
is
 
not,
 
the

set
 
is
 
put
 
back
 
whole
 
while
 
every
 
earlier
 
file
 
is
 
still
 
there,
 
with
 
a
 
line
 
on
 
stderr
 
naming
 
the

file
 
("an
 
earlier
 
run's
 
set
 
(D/.vireonix-commit-PID)
 
could
 
not
 
be
 
finished:
 
D/relations.txt.tmp-PID

is
 
not
 
the
 
file
 
the
 
run
 
wrote
 
…;
 
its
 
earlier
 
files
 
are
 
kept
 
in
 
every
 
folder
 
of
 
it"),
 
and
 
otherwise

nothing
 
of
 
it
 
is
 
touched,
 
every
 
journal
 
kept,
 
and
 
the
 
run
 
fails
 
(exit
 
code
 
1:
 
"…:
 
D/t.csv.tmp-PID

is
 
not
 
the
 
file
 
the
 
run
 
wrote
 
…,
 
and
 
the
 
set
 
cannot
 
be
 
finished
 
with
 
its
 
new
 
files
 
nor
 
put
 
back

whole;
 
…").
 
What
 
was
 
put
 
at
 
the
 
name
 
of
 
an
 
earlier
 
file
 
the
 
run
 
had
 
set
 
aside
 
is
 
left,
 
and
 
said;
 
so
 
is
 
an

earlier
 
file
 
changed
 
at
 
its
 
own
 
name
 
since
 
the
 
run
 
noted
 
it,
 
which
 
the
 
completed
 
set
 
sets
 
aside.

A
 
folder
 
holding
 
the
 
set's
 
journal
 
that
 
is
 
a
 
copy
 
of
 
a
 
folder
 
of
 
the
 
set
 
(another
 
identity,
 
at
 
its

path
 
or
 
elsewhere)
 
is
 
refused
 
with
 
one
 
line
 
("…:
 
its
 
folder
 
E
 
is
 
another
 
folder
 
than
 
the
 
set's
 
(a

copy
 
of
 
one
 
of
 
its
 
folders,
 
or
 
one
 
made
 
at
 
its
 
path):
 
nothing
 
of
 
the
 
set
 
is
 
acted
 
on
 
in
 
it,
 
…;
 
"vireonix
 
give-up

E/.vireonix-commit-PID"
 
settles
 
this
 
folder
 
on
 
its
 
own,
 
…",
 
quoted
 
the
 
same
 
way):
 
giving
 
up
 
that
 
journal
 
settles
 
the

copy
 
alone,
 
as
 
below.
 
A
 
journal
 
of
 
the
 
earlier

one-folder
 
format
 
(`VIREONIX-COMMIT
 
1`,
 
from
 
older
 
runs)
 
is
 
acted
 
on
 
the
 
same
 
way
 
(its
 
temporaries

checked
 
by
 
their
 
kind:
 
a
 
folder
 
or
 
a
 
link
 
among
 
them
 
puts
 
the
 
set
 
back
 
while
 
none
 
was
 
renamed,

else
 
stops
 
the
 
run).
 
A
 
file
 
of
 
it
 
that
 
cannot
 
then
 
be

put
 
in
 
place
 
or
 
back
 
(a
 
rename
 
failing,
 
a
 
file
 
made
 
immutable)
 
stops
 
the
 
run
 
there
 
(exit
 
code
 
1:

"cannot
 
finish
 
an
 
earlier
 
run's
 
set
 
(D/.vireonix-commit-PID):
 
E/t.csv
 
cannot
 
be
 
put
 
in
 
place:

Input/output
 
error;
 
…"),
 
every
 
journal
 
kept,
 
and
 
the
 
next
 
run
 
that
 
can
 
finishes
 
the
 
set
 
the
 
same

way.
 
(On
 
a
 
file
 
system
 
that
 
cannot
 
exchange
 
two
 
files,
 
such
 
as
 
some
 
network
 
ones,

the
 
files
 
are
 
renamed
 
over
 
the
 
old
 
ones,
 
which
 
cannot
 
then
 
be
 
put
 
back.)
 
SIGHUP,
 
SIGINT
 
or
 
SIGTERM

while
 
a
 
run
 
writes
 
its
 
files
 
ends
 
the
 
run
 
(by
 
the
 
signal)
 
only
 
once
 
its
 
set
 
is
 
settled:
 
the
 
earlier

files
 
kept,
 
with
 
no
 
temporary,
 
journal
 
or
 
folder
 
made
 
for
 
them
 
left,
 
when
 
the
 
signal
 
came
 
before

every
 
file
 
was
 
written
 
and
 
synced,
 
the
 
new
 
set
 
completed
 
after.
 
`workflow`
 
holds
 
them
 
while
 
its

script
 
runs:
 
one
 
that
 
comes
 
ends
 
the
 
line
 
running
 
(a
 
picture
 
being
 
written
 
settled
 
so)
 
and
 
the

run
 
writes
 
`workflow.log`
 
with
 
the
 
lines
 
that
 
ran
 
and
 
"interrupted:
 
Terminated"
 
(the
 
signal's

name)
 
before
 
it
 
ends
 
by
 
the
 
signal,
 
its
 
folder
 
kept
 
with
 
the
 
log
 
as
 
after
 
a
 
failing
 
line.
 
An
 
output
 
that
 
is
 
a
 
symbolic
 
link
 
is

written
 
through
 
(the
 
link
 
kept,
 
its
 
target
 
replaced);
 
one
 
that
 
is
 
a
 
device
 
or
 
a
 
FIFO
 
(also
 
through

a
 
link
 
of
 
the
 
system's,
 
such
 
as
 
`/dev/stdout`
 
on
 
a
 
pipe)
 
is
 
written
 
directly,
 
without

that
 
atomicity
 
(its
 
bytes
 
cannot
 
be
 
taken
 
back),
 
and
 
never
 
replaced.
 
Two
 
outputs
 
of
 
one
 
run
 
naming

one
 
file
 
(also
 
through
 
a
 
link)
 
are
 
refused
 
with
 
exit
 
code
 
2
 
before
 
anything
 
is
 
written
 
("A
 
and
 
B

name
 
one
 
file");
 
so
 
is
 
an
 
output
 
naming
 
a
 
file
 
the
 
run
 
reads
 
(the
 
recording,
 
the
 
macro,
 
the

settings
 
document,
 
the
 
document,
 
the
 
workflow
 
script,
 
the
 
module
 
library),
 
directly
 
or
 
through
 
a

symbolic
 
or
 
hard
 
link
 
or
 
`..`
 
("--table
 
R
 
and
 
the
 
recording
 
R
 
name
 
one
 
file"),
 
but
 
for
 
a
 
document

file
 
saved
 
onto
 
itself
 
(`document
 
D.vxdoc
 
--save
 
D.vxdoc`:
 
it
 
is
 
read
 
whole
 
before
 
anything
 
is

written)
 
and
 
a
 
device
 
(a
 
terminal,
 
`/dev/null`).
 
Standard
 
output
 
redirected
 
into
 
a
 
file
 
(`>
 
F`,

`>>
 
F`)
 
is
 
one
 
more
 
output
 
of
 
the
 
run:
 
an
 
output
 
naming
 
that
 
file
 
(`--table
 
F
 
>
 
F`,
 
`--table

/dev/stdout
 
>
 
F`,
 
`--out
 
D
 
>
 
D/loops.tsv`)
 
or
 
a
 
file
 
the
 
run
 
reads
 
appended
 
to
 
(`>>
 
R`)
 
is
 
refused

the
 
same
 
way
 
("standard
 
output
 
and
 
--table
 
F
 
name
 
one
 
file");
 
a
 
terminal,
 
a
 
device,
 
a
 
FIFO
 
or
 
a

pipe
 
is
 
none.
 
A
 
write
 
to
 
standard
 
output
 
or
 
to
 
a
 
FIFO
 
that
 
fails

(a
 
full
 
disk,
 
a
 
file
 
size
 
limit,
 
a
 
reader
 
gone:
 
"Broken
 
pipe")
 
fails
 
the
 
run:
 
exit
 
code
 
1,
 
"cannot

write
 
standard
 
output:
 
<reason>"
 
or
 
"cannot
 
write
 
PATH:
 
<reason>";
 
standard
 
output,
 
which
 
says

what
 
was
 
written,
 
is
 
checked
 
at
 
the
 
end,
 
after
 
the
 
set
 
is
 
put
 
in
 
place:
 
a
 
failure
 
there
 
fails
 
the

run
 
with
 
the
 
new
 
set
 
in
 
place.
 
The
 
table
 
of
 
`analyze
 
--table`
 
is
 
exported
 
through
 
a
 
scratch

folder
 
(`$TMPDIR/vireonix-table-PID-XXXXXX`,
 
in
 
`/tmp`
 
when
 
TMPDIR
 
is
 
unset
 
or
 
empty;
 
one
 
that

cannot
 
be
 
made
 
fails
 
the
 
run:
 
"cannot
 
make
 
a
 
scratch
 
folder
 
in
 
DIR:
 
<reason>")
 
that
 
goes
 
when
 
the

run
 
ends,
 
also
 
by
 
SIGHUP,
 
SIGINT
 
or
 
SIGTERM;
 
one
 
that
 
SIGKILL
 
left
 
goes
 
with
 
the
 
next
 
such
 
run.
 
Work

that
 
takes
 
more
 
than
 
a
 
moment
 
(the
 
analysis
 
of
 
a
 
long
 
recording,
 
rendering
 
many
 
windows)
 
shows
 
its

progress
 
on
 
stderr
 
when
 
stderr
 
is
 
a
 
terminal.
 
Every
 
input
 
(a
 
recording,
 
a
 
macro,
 
a
 
script,
 
a
 
settings

or
 
document
 
file)
 
is
 
opened
 
once,
 
so
 
a
 
FIFO
 
or
 
`/dev/stdin`
 
whose
 
writer
 
has
 
already
 
finished
 
is

read
 
whole.
 
Memory
 
refused
 
(a
 
small
 
`ulimit
 
-v`)
 
fails
 
any
 
command
 
with
 
one
 
line
 
("out
 
of
 
memory"),

exit
 
code
 
1,
 
also
 
where
 
the
 
module
 
reports
 
it
 
by
 
its
 
code;
 
a
 
self-test
 
case
 
that
 
meets
 
it
 
ends

`selftest`
 
so,
 
never
 
counted
 
as
 
a
 
failed
 
case.

##
 
Commands

-
 
`scripts/demo.sh`
 
—
 
the
 
main
 
job:
 
installs
 
what
 
is
 
missing
 
(`scripts/setup.sh`),
 
builds
 
the
  
`vireonix`
 
command
 
and
 
the
 
module,
 
and
 
runs
 
`vireonix
 
analyze`
 
and
 
`vireonix
 
plot`
 
on
 
the
  
bundled
 
recording
 
`examples/mouse_lv_preload_reduction.txt`
 
into
 
`out/demo/`;
 
prints
 
the
 
fitted
  
relations,
 
a
 
summary
 
(loops
 
found,
 
mean
 
heart
 
rate,
 
ESPVR
 
slope
 
and
 
V0)
 
and
 
the
 
files
  
written
 
(`loops.tsv`,
 
`relations.txt`,
 
`pv-loops.png`).
 
The
 
build
 
is
 
quiet:
 
one
 
line,
 
its
 
log
 
in
  
`build/demo-build.log`,
 
whose
 
end
 
is
 
shown
 
when
 
the
 
build
 
fails
 
(`scripts/quiet-build.sh`).

-
 
`scripts/test.sh`
 
—
 
installs
 
what
 
is
 
missing,
 
configures
 
with
 
CMake
 
and
 
Ninja
 
(RelWithDebInfo,
  
warnings
 
as
 
errors;
 
the
 
test
 
programs'
 
own
 
sources
 
at
 
-O1,
 
the
 
libraries
 
they
 
test
 
as
  
configured),
 
builds
 
everything
 
into
 
`build/`
 
and
 
runs
 
all
 
tests
 
with
 
`ctest`;
 
arguments
 
after
 
it
  
go
 
to
 
ctest
 
(`scripts/test.sh
 
-R
 
Recording`).
 
`CARDYX_JOBS`
 
sets
 
the
 
parallel
 
jobs,
  
`CARDYX_DEBUG_INFO`
 
the
 
debug
 
info
 
(default
 
`-g`;
 
CI
 
gives
 
`-g1`).

-
 
`scripts/test.sh
 
--shuffle
 
[SEEDS]`
 
—
 
the
 
same
 
build,
 
then
 
every
 
test
 
program
 
(`build/bin/*_tests`)
  
run
 
whole
 
instead
 
of
 
the
 
ctest
 
(which
 
runs
 
each
 
case
 
in
 
a
 
process
 
of
 
its
 
own):
 
in
 
shards
 
of
  
about
 
20
 
cases
 
(`CARDYX_SHARD_CASES`;
 
GoogleTest's
 
`GTEST_TOTAL_SHARDS`/`GTEST_SHARD_INDEX`),
  
each
 
shard's
 
cases
 
one
 
after
 
another
 
in
 
one
 
process,
 
once
 
in
 
the
 
program's
 
own
 
order
 
and
 
once
  
shuffled
 
(`--gtest_shuffle`)
 
with
 
each
 
seed
 
of
 
SEEDS
 
(a
 
comma-separated
 
list,
 
default
 
`1,2,3`),
  
`CARDYX_JOBS`
 
shards
 
at
 
a
 
time,
 
the
 
largest
 
programs'
 
first
  
(`scripts/whole-programs.sh
 
BUILD_DIR
 
JOBS
 
[SEEDS]
 
[PROGRAM...]`).
 
Every
 
case
 
must
 
pass
 
in
 
any
  
order:
 
a
 
case
 
leaves
 
nothing
 
behind
 
that
 
changes
 
another
 
(environment
 
variables,
 
the
 
working
  
folder,
 
files,
 
a
 
global,
 
a
 
signal's
 
handling);
 
the
 
shards
 
keep
 
the
 
runs
 
within
 
a
 
few
 
minutes
  
each
 
where
 
one
 
process
 
per
 
program
 
took
 
half
 
an
 
hour
 
under
 
the
 
sanitizers
 
on
 
a
 
busy
 
machine.
  
A
 
failed
 
run
 
names
 
the
 
program,
 
the
 
shard,
 
the
 
seed
 
and
 
the
 
cases,
 
and
 
prints
 
its
 
first
  
failures
 
with
 
their
 
messages;
 
its
 
log
 
stays
 
in
 
`build/whole-programs/`.
 
The
 
ten
 
longest
 
cases
  
are
 
listed
 
at
 
the
 
end.
 
Rerun
 
one
 
with
  
`GTEST_TOTAL_SHARDS=N
 
GTEST_SHARD_INDEX=I
 
build/bin/PROGRAM
 
--gtest_shuffle
 
--gtest_random_seed=SEED`.
  
That
 
the
 
shards
 
still
 
find
 
a
 
case
 
that
 
leaves
 
something
 
behind
 
is
 
itself
 
tested
  
(`cmake/shards/`:
 
a
 
planted
 
case
 
that
 
leaves
 
an
 
environment
 
variable
 
set
 
fails
 
its
 
shard).

-
 
`scripts/workflow-demo.sh`
 
—
 
the
 
guided
 
workflow
 
end
 
to
 
end:
 
installs
 
what
 
is
 
missing
  
(`scripts/setup.sh`),
 
builds
 
the
 
`vireonix`
 
command
 
and
 
the
 
module,
 
and
 
runs
 
the
 
bundled
 
script
  
`examples/mouse_lv_guided_run.workflow`
 
with
 
`vireonix
 
workflow`
 
on
 
the
 
raw-signal
 
recording
  
`examples/mouse_lv_raw_signals.txt`
 
into
 
`out/workflow/`
 
(one
 
PNG
 
per
 
step
 
of
 
the
 
small-mammal
  
workflow,
 
`loops.tsv`,
 
`workflow.log`);
 
prints
 
the
 
parallel
 
volume
 
the
 
saline
 
step
 
found,
 
the
  
loop
 
count
 
and
 
the
 
mean
 
end-diastolic
 
and
 
end-systolic
 
volumes
 
of
 
record
 
2
 
beside
 
the
  
generator's
 
truth
 
(`examples/mouse_lv_raw_signals.truth.txt`)
 
and
 
one
 
line
 
on
 
why
 
they
 
differ
  
from
 
it
 
(the
 
saline
 
line
 
takes
 
end-systole
 
at
 
the
 
largest
 
P/V
 
of
 
the
 
measured
 
volume,
 
which
  
holds
 
Vp:
 
Vp
 
reads
 
15.69
 
µL
 
for
 
15,
 
the
 
volumes
 
0.69
 
µL
 
low),
 
then
 
the
 
files
 
written.
 
Its
  
build
 
is
 
quiet
 
as
 
the
 
demo's.

-
 
`scripts/test.sh
 
--sanitize`
 
—
 
the
 
same
 
tests
 
built
 
with
 
Clang,
 
AddressSanitizer
 
and
  
UndefinedBehaviorSanitizer
 
(-O1,
 
the
 
test
 
programs'
 
own
 
sources
 
-O0,
 
little
 
debug
 
info)
 
into
  
`build-sanitize/`,
 
each
 
test
 
program
 
run
 
whole
 
in
 
shards
 
of
 
about
 
10
 
cases
 
(`CARDYX_SHARD_CASES`:
  
a
 
case
 
costs
 
several
 
times
 
its
 
normal
 
time
 
there),
 
each
 
shard
 
in
 
one
 
process
 
and
 
a
 
ctest
 
test
  
of
 
its
 
own
 
(`host_tests/3-of-36`;
 
`CARDYX_TESTS_PER_PROGRAM`,
  
`cmake/run_test_program.sh`:
 
a
 
case
 
that
 
fails
 
there
 
fails
 
the
 
run,
 
and
 
is
 
run
 
again
 
alone
  
only
 
to
 
say
 
whether
 
it
 
fails
 
alone
 
too);
 
any
 
finding
 
fails.
  
Suppressions,
 
each
 
with
 
its
 
reason,
 
live
 
in
 
`cmake/sanitizers/`;
 
the
 
runtime's
 
tracking
 
of
  
loaded
 
modules'
 
thread-local
 
blocks
 
is
 
off
 
(`intercept_tls_get_addr=0`:
 
it
 
misreads
 
one
 
at
  
random
 
and
 
the
 
leak
 
check's
 
tracer
 
crashes
 
at
 
exit;
 
the
 
script
 
says
 
why).
 
The
 
build
 
is
 
also
  
instrumented
 
for
 
libFuzzer
 
(`CARDYX_FUZZ`)
 
and
 
holds
 
the
 
fuzz
 
harnesses,
 
so
 
the
 
instrumented
  
libraries
 
are
 
compiled
 
once
 
for
 
the
 
sanitizer
 
run
 
and
 
the
 
fuzzing.

-
 
`scripts/fuzz.sh
 
[SECONDS]
 
[HARNESS...]`
 
—
 
builds
 
the
 
libFuzzer
 
harnesses
 
of
 
`fuzz/`
 
in
  
`build-sanitize/`
 
(run
 
alone,
 
only
 
what
 
they
 
need),
 
checks
 
that
 
each
 
runs
 
its
 
seeds
 
and
 
exits
  
cleanly
 
(`ctest
 
-L
 
fuzz`),
 
makes
 
their
 
seed
 
corpora
 
and
 
runs
 
each
 
for
 
SECONDS
 
(default
 
20),
  
`CARDYX_JOBS`
 
at
 
a
 
time;
 
see
 
`fuzz/README.md`.

-
 
CI
 
(`.ci/run`)
 
runs
 
them
 
in
 
this
 
order:
 
`scripts/test.sh`
 
(with
 
`-g1`),
 
`scripts/test.sh
  
--shuffle
 
1`
 
on
 
the
 
same
 
build
 
(every
 
test
 
program
 
whole,
 
in
 
its
 
own
 
order
 
and
 
shuffled
 
with
  
seed
 
1;
 
`CARDYX_CI_SHUFFLE_SEEDS`
 
gives
 
others:
 
part
 
`whole`),
 
`scripts/test.sh
 
--sanitize`,
  
`scripts/fuzz.sh
 
20`
 
(on
 
fewer
 
than
 
four
 
processors
 
all
 
but
 
the
 
sanitizer
 
run,
 
the
 
first
  
without
 
debug
 
information:
 
below);
 
any
 
failure,
 
finding
 
or
 
fault
 
fails
 
it.
 
Each
 
part
 
prints
  
its
 
time,
 
the
 
load
 
beside
 
it
 
and
 
its
 
ten
 
longest
 
cases,
 
so
 
a
 
part's
 
distance
 
to
 
its
 
limit
 
is
  
seen
 
before
 
it
 
is
 
crossed.
 
The
 
whole-program
 
runs:
 
37
 
programs
 
in
 
376
 
shards
 
of
 
about
 
20
 
cases
  
(seed
 
0
 
and
 
seed
 
1),
 
1.5
 
to
 
3
 
minutes
 
on
 
the
 
8-core
 
machine
 
beside
 
other
 
builds
 
(load
 
10
 
to
  
24),
 
5
 
to
 
6.5
 
minutes
 
on
 
two
 
cores
 
at
 
load
 
12
 
to
 
16;
 
the
 
longest
 
single
 
cases
 
are
 
the
 
clip
 
test's
 
largest
  
sizes,
 
25
 
to
 
50
 
s
 
each
 
there.
 
One
 
part
 
alone:
  
`CARDYX_CI_PARTS=tests
 
.ci/run`
 
(the
 
normal
 
run
 
alone;
 
`whole`,
 
`sanitize`
 
or
 
`fuzz`
 
likewise,
  
or
 
several:
 
`CARDYX_CI_PARTS="tests
 
fuzz"`),
 
or
 
the
 
scripts
 
themselves.
 
The
 
test
 
programs'
 
own
  
sources
 
are
 
compiled
 
in
 
unity
 
batches
 
of
 
16
 
files
 
(`CARDYX_UNITY_TESTS`;
 
0
 
compiles
 
them
 
file
  
by
 
file):
 
from
 
cold
 
their
 
objects
 
take
 
about
 
a
 
third
 
of
 
the
 
CPU
 
time
 
they
 
took
 
file
 
by
 
file
  
(541
 
against
 
1,486
 
CPU-seconds
 
with
 
GCC
 
at
 
-O1
 
without
 
debug
 
information;
 
452
 
against
 
1,150
 
in
  
the
 
sanitizer
 
build).
 
Measured
 
on
 
18
 
December
 
2026
 
from
 
clean
 
clones
 
with
 
an
 
empty
 
ccache,
 
in
  
wall
 
time:
  
|
 
run
 
|
 
normal
 
(`tests`)
 
|
 
`whole`
 
|
 
`sanitize`
 
|
 
`fuzz`
 
|
 
in
 
all
 
|
  
|---|---|---|---|---|---|
  
|
 
8
 
cores,
 
beside
 
a
 
second
 
CI
 
run
 
and
 
six
 
other
 
builds
 
(load
 
14
 
to
 
24)
 
|
 
11.2
 
min
 
|
 
2.9
 
min
 
|
 
21.4
 
min
 
(its
 
ctest
 
7.5
 
min,
 
longest
 
shard
 
3.3
 
min)
 
|
 
1.2
 
min
 
(a
 
later
 
run)
 
|
 
about
 
37
 
min
 
|
  
|
 
2
 
cores
 
(`taskset
 
-c
 
6,7`,
 
nothing
 
else
 
on
 
them;
 
the
 
other
 
six
 
cores
 
busy,
 
load
 
12
 
to
 
16)
 
|
 
18.5
 
min
 
|
 
4.9
 
min
 
|
 
—
 
|
 
9.5
 
min
 
|
 
32.9
 
min
 
|
  
|
 
2
 
cores
 
of
 
the
 
6-core
 
machine
 
(`taskset
 
-c
 
4,5`,
 
nothing
 
else
 
on
 
them;
 
the
 
other
 
four
 
cores
 
busy
 
with
 
developers'
 
builds,
 
load
 
7
 
to
 
12)
 
|
 
15.8
 
min
 
(its
 
ctest
 
2.6
 
min)
 
|
 
4.1
 
min
 
|
 
—
 
|
 
8.0
 
min
 
(its
 
build
 
6.4
 
min)
 
|
 
27.8
 
min
 
|
  
|
 
6
 
cores,
 
ccache
 
warm,
 
beside
 
the
 
2-core
 
run
 
(the
 
parts
 
from
 
three
 
runs
 
of
 
the
 
same
 
hour)
 
|
 
3.8
 
min
 
|
 
1.8
 
min
 
|
 
11.3
 
min
 
(longest
 
shard,
 
`vireonix
 
selftest`,
 
4.0
 
min)
 
|
 
1.2
 
min
 
|
 
18.1
 
min
 
|
  
The
 
first
 
2-core
 
run
 
was
 
over
 
its
 
half
 
hour
 
by
 
about
 
three
 
minutes,
 
with
 
the
 
machine's
 
other
  
cores
 
at
 
full
 
load;
 
the
 
second,
 
with
 
the
 
other
 
cores
 
less
 
loaded,
 
is
 
within
 
it
 
by
 
about
 
two
  
minutes.
 
Of
 
its
 
27.8
 
minutes,
 
compiling
 
takes
 
about
 
20
 
(the
 
normal
 
build
 
13,
 
the
 
instrumented
  
one
 
6.4):
 
the
 
tests
 
themselves
 
about
 
8.
 
With
 
four
 
or
 
more
  
processors
 
`.ci/run`
 
runs
 
all
 
four
 
parts;
 
with
 
fewer
 
the
 
normal
 
run,
 
the
 
whole
 
programs
 
and
 
the
  
fuzzing;
 
the
 
sanitizer
 
run
 
is
 
then
 
`CARDYX_CI_PARTS=sanitize
 
.ci/run`.
  
The
 
time
 
goes
 
into
 
compiling;
 
what
 
keeps
 
it
 
down
 
is
 
the
 
batches,
 
no
 
debug
 
information
 
in
 
CI's
  
normal
 
build
 
on
 
two
 
processors
 
(line
 
tables
 
otherwise),
 
the
 
test
 
sources
 
at
 
-O1
 
(-O0
 
under
 
the
  
sanitizers),
 
one
 
instrumented
 
Clang
 
build
 
for
 
both
 
the
 
sanitizer
 
run
 
and
 
the
 
fuzzing,
 
and
 
the
  
harnesses
 
fuzzing
 
together.

-
 
`vireonix`,
 
`vireonix
 
--help`
 
—
 
the
 
sub-commands,
 
one
 
line
 
each;
 
`vireonix
 
COMMAND
 
--help`
 
or
  
`vireonix
 
help
 
COMMAND`
 
—
 
a
 
sub-command's
 
options,
 
what
 
each
 
does
 
and
 
what
 
each
 
value
 
means,
  
with
 
the
 
defaults;
 
`vireonix
 
help
 
NAME`
 
with
 
a
 
macro
 
command's
 
name
 
—
 
its
 
help
 
block.
 
The
  
command
 
line
 
is
 
declared
 
on
 
CLI11
 
in
 
`host/cli/`
 
(one
 
file
 
per
 
sub-command
 
over
  
`cli_options.h`);
 
`--module
 
PATH`
 
(anywhere)
 
loads
 
another
 
module
 
library
 
(a
 
name
 
without
 
a
  
slash
 
is
 
the
 
file
 
of
 
that
 
name
 
in
 
the
 
current
 
folder,
 
never
 
a
 
library
 
the
 
loader's
 
search
 
path
  
finds).

-
 
`vireonix
 
--list
 
[--module
 
PATH]`
 
—
 
loads
 
the
 
module
 
and
 
prints
 
what
 
it
 
registered:
 
one
 
line
 
per
  
class
 
(`class`,
 
type
 
id,
 
name),
 
one
 
per
 
scriptable
 
command
 
in
 
registration
 
order
 
(`command`,
  
message
 
code,
 
name:
 
the
 
thirty
 
commands,
 
`SetShowESPointsType`
 
first),
 
then
 
the
 
number
 
of
  
built-in
 
tests.

-
 
`vireonix
 
document
 
INPUT
 
[--select
 
R:T-R:T]
 
[--list-menu]
 
[--set
 
M.S=V]...
 
[--message
 
N[,ARG]...]...
  
[--menu
 
PATH]...
 
[--answer
 
ok|cancel]...
 
[--sample]
 
[--save
 
FILE]
 
[--out
 
DIR]
 
[--print-settings]
 
[--print-rules]
 
[--trace-messages]`
 
—
 
opens
 
a
 
text
 
recording
 
or
 
a
 
document
 
file
 
(INPUT
 
named
  
`*.vxdoc`
 
or
 
starting
 
with
 
`VXDOC`:
 
the
 
recording,
 
its
 
channels'
 
unit
 
conversions
 
and
 
the
  
module's
 
settings
 
streams;
 
format
 
in
 
`host/README.md`)
 
with
 
the
 
module's
 
document
 
("Cardyx
  
Document")
 
as
 
the
 
host
 
does
 
(for
 
a
 
text
 
recording,
 
channels
 
titled
 
Pressure
 
and
 
Volume
 
become
  
settings
 
1
 
and
 
2
 
of
 
model
 
1;
 
a
 
document
 
file
 
brings
 
its
 
own
 
settings,
 
restored
 
as
 
saved:
  
reading
 
them
 
selects,
 
analyses
 
and
 
toggles
 
nothing),
 
then:
  
`--list-menu`
 
prints
 
the
 
document
 
class's
 
26
 
menu
 
entries
 
(path,
 
text,
 
enabled,
 
checked,
 
display
  
flags;
 
tab-separated),
 
`--set`
 
writes
 
a
 
setting
 
and
 
commits
 
its
 
model
 
as
 
a
 
step
 
page
 
does
 
(V:
 
a
  
number
 
in
 
the
 
classic
 
locale,
 
blanks
 
around
 
it
 
and
 
one
 
`+`
 
before
 
it
 
forgiven
 
as
 
a
 
page's
 
box
 
and
 
the
 
settings
 
dialog
 
forgive
 
them
 
(`+100`,
 
`
 
5
 
`;
 
not
 
`+-1`,
 
`1
 
0`),
 
`empty`/`nan`,
 
`true`/`false`,
 
a
 
unit
 
as
 
`mS`,
 
a
 
channel
 
or
 
`none`,
  
`record:sample`),
 
`--sample`
 
(a
 
text
 
recording
 
only;
 
after
 
`--set`)
 
opens
 
the
 
document
 
on
 
a
  
recording
 
with
 
the
 
sampled
 
recording's
 
channels
 
and
 
no
 
samples
 
instead
 
(so
 
the
 
set-up
 
and
 
every
  
`--set`
 
are
 
checked
 
against
 
those
 
channels,
 
and
 
first,
 
on
 
a
 
document
 
over
 
the
 
recording
 
to
 
be
  
sampled,
 
against
 
its
 
samples,
 
as
 
offline:
 
a
 
parallel
 
volume
 
or
 
pressure
 
calibration
 
that
 
could
 
not
  
act
 
is
 
refused
 
in
 
the
 
offline
 
words),
 
switches
 
online
 
mode
 
on
 
and
 
plays
 
the
 
recording
 
into
 
it
 
through
 
the
  
host's
 
simulated
 
sampler
 
in
 
blocks
 
of
 
1000
 
samples,
 
the
 
document
 
reading
 
the
 
loops
 
as
 
they
  
complete
 
(`sampled
 
N
 
samples
 
in
 
B
 
blocks:
 
L
 
loops`;
 
the
 
calibrations
 
written
 
before
 
bind
 
to
  
every
 
sampled
 
record,
 
online
 
mode
 
and
 
the
 
analysis
 
flag
 
written
 
before,
 
settings
 
1.35
 
and
 
1.39,
  
are
 
put
 
back
 
to
 
an
 
empty
 
recording's
 
before
 
online
 
mode
 
is
 
switched
 
on,
 
so
 
the
 
files
 
equal
 
the
  
offline
 
analysis
 
of
 
the
 
same
 
settings;
 
`--select`
 
with
 
`--sample`
 
is
 
a
 
usage
 
error,
 
exit
 
2:
  
sampling
 
analyses
 
what
 
it
 
samples),
 
`--menu`
 
runs
 
an
 
entry
 
by
 
its
 
path
 
through
 
the
 
document,
  
`--message
 
N[,ARG]...`
 
sends
 
scriptable
 
command
 
N
 
(as
 
`vireonix
 
--list`
 
prints
 
it,
  
`0x010A0101`,
 
or
 
its
 
number
 
within
 
the
 
module,
 
the
 
last
 
four
 
hex
 
digits:
 
`0x0101`
 
or
 
`257`;
  
a
 
number
 
no
 
command
 
has
 
exits
 
1)
 
with
 
its
 
arguments
 
(an
 
integer,
 
another
  
number
 
with
 
one
 
`+`
 
before
 
it
 
forgiven
 
and
 
`-0`
 
the
 
negative
 
zero
 
as
 
a
 
macro
 
reads
 
them,
  
`true`/`false`
 
or
 
a
 
string
 
without
 
commas)
 
through
 
the
 
command's
 
own
 
message
 
maker,
 
as
 
a
  
macro
 
does
 
(`message
 
N,…:
 
handled`;
 
arguments
 
are
 
checked
 
as
 
`vireonix
 
run`
 
checks
 
a
 
macro's,
 
a
  
refused
 
one
 
exits
 
2;
 
a
 
command
 
that
 
takes
 
a
 
value
 
from
 
the
 
selection
 
without
 
a
 
selection
 
in
 
one
  
record
 
that
 
includes
 
its
 
channel,
 
or
 
fills
 
the
 
Cuvette
 
Calibration
 
view's
 
table
 
while
 
none
 
is
  
open,
 
is
 
refused,
 
exit
 
1,
 
with
 
the
 
reason;
 
a
 
value
 
its
 
setting's
 
rule
 
refuses,
 
such
 
as
 
a
 
cuvette
  
slope
 
of
 
1e-300
 
or
 
a
 
saline
 
Vp
 
of
 
1e21,
 
is
 
refused
 
before
 
the
 
command
 
is
 
sent,
 
exit
 
2,
 
in
 
the
  
words
 
`--set`
 
gives,
 
naming
 
the
 
value
 
as
 
written
 
(`-0`,
 
`+5`,
 
`1e0`,
 
as
 
a
 
macro's
 
call
 
names
  
it)
 
and,
 
where
 
the
 
command's
 
units
 
make
 
the
 
setting's
  
value
 
another
 
(the
 
cuvette's
 
micro-units),
 
that
 
value
 
after
 
it
 
(`--message
 
270,1e21,0:
  
ApplyCardyxCuvetteCalibration:
 
model
 
5
 
refuses
 
'1e21'
 
(stored
 
as
 
1e+15)
 
for
 
setting
 
15
 
(The
  
slope
 
must
 
be
 
between
 
-100000
 
and
 
100000.)`),
 
the
 
model
 
unchanged;
 
one
 
the
 
document
  
refuses
 
with
 
an
 
error
 
box
 
stops
 
the
 
command:
 
`--message
 
N,…:
 
refused:
 
CAPTION:
 
TEXT`,
 
exit
 
1,
  
the
 
model
 
unchanged;
 
a
 
calibration
 
its
 
apply
 
check
 
switches
 
off
 
again
 
is
 
said
 
so
 
on
  
stderr,
 
naming
 
the
 
check,
 
and
 
an
 
apply
 
check
 
that
 
keeps
 
a
 
calibration
 
off
 
with
 
its
 
own
 
"Can't
  
Apply
 
Calibration"
 
box,
 
such
 
as
 
the
 
saline
 
calibration
 
on
 
a
 
volume
 
channel
 
not
 
in
 
litres,
 
is
 
no
  
refusal
 
either:
 
its
 
box
 
is
 
said
 
on
 
stderr
 
and
 
the
 
command
 
goes
 
on,
 
exit
 
0,
 
alike
 
through
  
`--set`,
 
`--message`,
 
a
 
macro
 
(`vireonix
 
run`)
 
and
 
`workflow`
 
set-setting);
  
`--answer
 
ok|cancel`
 
scripts
 
the
 
answer
 
of
 
the
 
next
 
dialog
  
(Settings,
 
Workflow
 
Mode:
 
run
 
without
 
a
 
screen,
 
an
 
OK
 
keeps
 
the
 
dialog's
 
values)
 
or
 
message
 
box
  
of
 
the
 
module
 
(a
 
dialog
 
without
 
a
 
scripted
 
answer
 
is
 
cancelled;
 
an
 
answer
 
that
 
no
 
dialog
 
or
 
message
 
box
 
took
 
fails
 
the
 
command,
 
exit
 
1,
 
before
 
anything
 
is
 
written,
 
naming
 
it
 
as
 
`workflow`
 
names
 
a
 
queued
 
line
 
nothing
 
used:
 
`--answer
 
cancel
 
(answer
 
2
 
of
 
2):
 
the
 
command
 
ended
 
and
 
no
 
dialog
 
or
 
message
 
box
 
took
 
its
 
answer`);
 
`--set`,
 
`--message`,
 
`--menu`
 
and
 
`--answer`
 
run
 
in
 
the
 
order
 
given,
 
`--print-settings`
  
prints
 
every
 
model's
 
settings
 
(`model
 
1
 
setting
 
30
 
=
 
20`;
 
every
 
model,
 
made
 
with
 
its
 
defaults
  
when
 
the
 
document
 
has
 
not
 
made
 
it
 
yet),
 
each
 
in
 
a
 
text
 
`--set`
 
reads
 
back
 
to
 
the
 
same
 
setting
  
(lists
 
and
 
sets
 
as
 
`[1e-06,2e-06]`
 
and
 
`[0,3]`,
 
the
 
cuvette
 
readings
 
5.38
 
as
 
rows×columns
  
`2x3[1,2,empty,4,5,6]`,
 
the
 
saline
 
boluses
 
6.40
 
as
 
`[(VP,R:S,R:S,[LOOPS]),…]`:
 
the
 
Vp
 
a
  
bolus
 
gave,
 
the
 
analysis
 
region
 
it
 
was
 
taken
 
over,
 
start
 
and
 
end
 
as
 
record:sample,
 
and
 
the
  
loops
 
then
 
excluded),
 
`--print-rules`
 
what
 
each
 
takes
  
(`model
 
1
 
setting
 
30
 
takes
 
range
 
1e-09
 
1000`,
 
a
 
calibration's
 
point
 
such
 
as
 
2.3
 
`range
  
-1.7976931348623157e+308
 
1.7976931348623157e+308
 
or
 
empty`:
 
any
 
finite
 
number
 
or
 
none
 
yet;
 
also
  
`any`,
 
`choices
 
0,1`,
 
`unit
 
L`
 
or
 
`unit
 
S,RVU`
 
for
 
the
 
units
 
a
 
unit
 
setting
 
takes,
 
`channel`,
 
`loop`:
 
an
 
index
 
of
 
the
 
loops
 
found,
 
or
 
-1
 
for
 
none,
 
as
 
the
 
selected
 
loop
 
1.58
 
takes;
 
`event
 
source`:
 
a
 
formula
 
of
 
the
 
host's
 
giving
 
events
 
over
 
the
 
recording's
 
channels,
 
such
 
as
 
`CMPeakDet(ch3,
 
0.5,
 
0)`,
 
or
 
empty,
 
as
 
1.29
 
takes
 
it:
 
one
 
that
 
does
 
not
 
read,
 
names
 
a
 
channel
 
the
 
recording
 
lacks,
 
gives
 
samples
 
or
 
has
 
a
 
detector
 
argument
 
out
 
of
 
its
 
domain
 
is
 
refused,
 
and
 
so
 
is
 
none
 
while
 
1.28
 
=
 
1
 
finds
 
the
 
loops
 
from
 
it,
 
at
 
the
 
run;
 
`region
 
start`
 
and
 
`region
 
end`:
 
a
 
record:sample
 
of
 
the
 
recording,
 
records
 
from
 
0,
 
the
 
end
 
not
 
before
 
the
 
start,
 
as
 
the
 
analysis
 
region
 
1.59
 
and
 
1.60
 
take
 
it,
 
by
 
the
 
rule
 
of
 
`--select`;
 
one
 
end
 
written
 
while
 
the
 
other
 
is
 
held
 
is
 
judged
 
alone,
 
the
 
order
 
at
 
the
 
run;
 
`bolus
 
regions`:
 
the
 
saline
 
boluses
 
6.40,
 
each
 
entry's
 
start
 
and
 
end
 
a
 
region
 
of
 
the
 
recording
 
by
 
the
 
same
 
rule,
 
or
 
both
 
at
 
record
 
2147483647
 
for
 
an
 
entry
 
typed
 
in;
 
`positions
 
of
 
setting
 
40`:
 
the
 
bolus
 
selection
 
6.41,
 
positions
 
from
 
0
 
of
 
the
 
entries
 
the
 
list
 
6.40
 
holds,
 
refused
 
past
 
its
 
end
 
(`Setting
 
6.41
 
selects
 
position
 
5
 
of
 
the
 
list
 
of
 
setting
 
6.40,
 
which
 
is
 
empty.`);
 
a
 
list
 
written
 
shorter
 
drops
 
the
 
selected
 
positions
 
past
 
its
 
new
 
end,
 
as
 
a
 
selected
 
loop
 
past
 
the
 
loops
 
becomes
 
-1;
 
a
 
document
 
holding
 
such
 
a
 
selection
 
still
 
opens,
 
and
 
a
 
run
 
with
 
the
 
saline
 
calibration
 
applied
 
is
 
refused
 
with
 
that
 
reason,
 
exit
 
2)
 
and
 
`--trace-messages`
 
every
 
message
  
the
 
module
 
sent
 
(code,
 
flags,
 
payload
 
hex);
 
`--save
 
FILE`
 
(after
 
`--set`
 
and
 
`--menu`)
 
writes
  
the
 
recording,
 
its
 
conversions
 
and
 
the
 
document's
 
settings
 
streams
 
as
 
a
 
document
 
file,
  
atomically,
 
and
 
prints
 
`Wrote
 
FILE`
 
(every
 
conversion's
 
numbers
 
written
 
exactly,
 
in
 
the
 
shortest
 
form
 
that
 
reads
 
back;
 
a
 
conversion
 
whose
 
texts
 
the
 
file
 
cannot
 
hold,
 
such
 
as
 
a
 
recorded
 
unit
 
over
 
256
 
characters,
 
fails
 
the
 
save
 
with
 
why
 
and
 
writes
 
nothing).
 
`--select
 
R:T-R:T`
 
(record
 
from
 
1,
 
time
 
in
 
seconds
 
from
 
the
 
record's
 
start,
 
as
 
`vireonix
 
run`
 
takes
 
it;
  
checked
 
against
 
the
 
recording,
 
a
 
bad
 
one
 
is
 
a
 
usage
 
error)
 
sets
 
the
 
recording's
 
selection
 
before
  
anything
 
else
 
runs,
 
so
 
an
 
Analyze
 
with
 
setting
 
1.27
 
=
 
0
 
reads
 
only
 
it;
 
`--out
 
DIR`
 
(after
  
`--menu`,
 
`--sample`
 
and
 
`--save`)
 
writes
 
DIR/loops.tsv
 
and
 
DIR/relations.txt
 
of
 
the
 
document's
  
results
 
as
 
`vireonix
 
analyze`
 
does
 
(same
 
writer,
 
atomically,
 
DIR
 
created;
 
`Wrote
 
FILE`
 
each;
 
with
  
no
 
loop,
 
a
 
line
 
on
 
stderr
 
says
 
why:
 
after
 
`--sample`
 
the
 
analysis's
 
own
 
reason,
 
not
 
online
 
mode;
  
after
 
the
 
analysis
 
was
 
cleared,
 
"the
 
document
 
holds
 
no
 
analysis
 
at
 
the
 
end
 
(none
 
was
 
run,
 
or
 
it
  
was
 
cleared)",
 
as
 
`vireonix
 
run`
 
says
 
it).
 
Errors:
 
one
 
line
 
on
 
stderr,
 
exit
 
1
 
(a
 
damaged
 
document
  
file:
 
`vireonix:
 
FILE:
 
<what>`,
 
nothing
 
opened);
 
a
 
settings
 
stream
 
the
 
module
 
refuses
 
(damaged
  
or
 
newer,
 
or
 
with
 
bytes
 
after
 
its
 
end,
 
which
 
the
 
module
 
never
 
writes;
 
values
 
a
 
model's
 
check
  
refuses
 
are
 
no
 
damage:
 
a
 
refused
 
commit
 
keeps
 
them,
 
a
 
save
  
writes
 
them
 
and
 
the
 
document
 
reopens
 
with
 
them;
 
a
 
channel
 
index
 
the
 
recording
 
lacks
 
is
 
no
  
channel,
 
and
 
a
 
calibration
 
whose
 
values
 
its
 
model
 
refuses
 
is
 
not
 
used):
 
`vireonix:
 
FILE:
 
Cardyx
 
Document
 
settings
 
(kind
 
K)
 
refused:
 
0x…`,
 
exit
 
1,
 
nothing
 
run
 
or
  
written,
 
as
 
`run
 
--settings`
 
refuses
 
the
 
same
 
file
 
(`vireonix
 
run:
 
--settings
 
FILE:
 
Cardyx
 
Document
 
settings
 
(kind
 
K)
 
refused:
 
0x…`,
 
exit
 
1);
 
a
 
usage
 
error
 
exits
 
2
 
(a
 
`--set`
 
the
 
model
 
refuses
 
or
 
cannot
 
read
 
among
 
them,
 
with
 
the
 
model's
 
reason;
 
every
 
calibration
 
with
 
an
 
applied
 
flag
 
(2.7,
 
3.12,
 
5.17,
 
6.19,
 
10.43,
 
11.54,
 
14.71,
 
15.81,
 
16.88,
 
19.91)
 
is
 
applied
 
only
 
as
 
its
 
apply
 
check
 
allows,
 
at
 
every
 
door,
 
each
 
part
 
of
 
the
 
check
 
in
 
the
 
words
 
its
 
step
 
page
 
gives,
 
exit
 
2,
 
nothing
 
changed
 
and
 
nothing
 
written:
 
switched
 
on
 
without
 
every
 
value
 
it
 
is
 
built
 
from
 
filled
 
in,
 
its
 
flag
 
is
 
refused
 
(`vireonix
 
document:
 
--set
 
2.7=true:
 
model
 
2
 
refuses
 
'true'
 
for
 
setting
 
7
 
(Fill
 
in
 
all
 
the
 
pressure
 
calibration
 
boxes
 
before
 
applying.)`),
 
through
 
`--set`
 
and
 
set-setting
 
alike;
 
a
 
calibration
 
of
 
the
 
volume
 
chain
 
switched
 
on
 
where
 
the
 
chosen
 
workflow
 
never
 
uses
 
it
 
is
 
refused
 
the
 
same
 
way,
 
exit
 
2
 
and
 
nothing
 
changed,
 
never
 
stored
 
on
 
and
 
silently
 
unused:
 
the
 
conductance
 
calibration
 
3.12
 
takes
 
part
 
only
 
in
 
workflows
 
1,
 
5
 
and
 
6,
 
the
 
volume
 
calibration
 
11.54
 
in
 
2
 
and
 
4,
 
the
 
known-volume
 
calibration
 
14.71
 
in
 
3,
 
the
 
Rho
 
calibration
 
19.91
 
in
 
6,
 
the
 
alpha
 
calibration
 
10.43
 
in
 
1,
 
2,
 
5
 
and
 
6,
 
the
 
cuvette
 
calibration
 
5.17
 
in
 
1
 
and
 
5
 
or
 
with
 
no
 
workflow
 
chosen,
 
the
 
saline
 
calibration
 
6.19
 
in
 
1,
 
2,
 
5
 
and
 
6
 
or
 
with
 
no
 
workflow
 
chosen
 
(`vireonix
 
document:
 
--set
 
3.12=true:
 
model
 
3
 
refuses
 
'true'
 
for
 
setting
 
12
 
(The
 
chosen
 
workflow
 
has
 
no
 
conductance
 
calibration.)`;
 
with
 
workflow
 
mode
 
off,
 
or
 
on
 
with
 
no
 
workflow
 
chosen:
 
`No
 
guided
 
workflow
 
is
 
chosen,
 
and
 
the
 
conductance
 
calibration
 
belongs
 
to
 
one:
 
…`),
 
and
 
a
 
document
 
file
 
holding
 
one
 
so
 
has
 
its
 
`--out`
 
refused
 
in
 
those
 
words;
 
the
 
pressure,
 
phase
 
and
 
magnitude
 
calibrations
 
act
 
in
 
every
 
workflow;
 
with
 
its
 
values
 
there,
 
a
 
calibration
 
whose
 
earlier
 
step
 
of
 
the
 
guided
 
workflow
 
is
 
not
 
complete
 
(workflow
 
mode
 
1.34
 
on
 
and
 
no
 
workflow
 
kind
 
chosen,
 
or
 
the
 
cuvette
 
calibration
 
before
 
the
 
conductance
 
calibration
 
is
 
applied)
 
refuses
 
its
 
flag
 
written
 
true
 
as
 
its
 
step
 
page
 
refuses
 
the
 
tick
 
(`vireonix
 
document:
 
--set
 
2.7=true:
 
model
 
2
 
refuses
 
'true'
 
for
 
setting
 
7
 
(Complete
 
the
 
setup
 
step
 
before
 
applying
 
pressure
 
calibration.)`),
 
and
 
a
 
command
 
that
 
applies
 
it
 
(`--message
 
270`,
 
a
 
macro
 
in
 
`run`),
 
its
 
arguments
 
taken,
 
is
 
refused
 
before
 
it
 
is
 
sent
 
in
 
the
 
same
 
words
 
(`vireonix
 
document:
 
--message
 
270,2.5,0.5:
 
ApplyCardyxCuvetteCalibration:
 
model
 
5
 
refuses
 
'true'
 
for
 
setting
 
17
 
(Complete
 
the
 
conductance
 
calibration
 
step
 
before
 
applying
 
cuvette
 
calibration.)`);
 
a
 
document
 
file
 
holding
 
it
 
applied
 
opens
 
as
 
saved
 
while
 
its
 
`--out`
 
is
 
refused
 
with
 
them;
 
a
 
value
 
cleared
 
while
 
a
 
calibration
 
is
 
applied
 
(`--set
 
2.6=empty`)
 
switches
 
it
 
off,
 
its
 
channel
 
showing
 
its
 
own
 
values
 
again,
 
with
 
a
 
line
 
on
 
stderr
 
naming
 
the
 
check
 
(`vireonix
 
document:
 
--set
 
2.6=empty:
 
the
 
pressure
 
calibration
 
(model
 
2)
 
is
 
switched
 
off
 
by
 
its
 
apply
 
check:
 
Can't
 
Apply
 
Calibration:
 
Fill
 
in
 
all
 
the
 
pressure
 
calibration
 
boxes
 
before
 
applying.`),
 
exit
 
0;
 
a
 
write
 
that
 
switches
 
an
 
applied
 
calibration
 
off
 
by
 
moving
 
the
 
channel
 
it
 
calibrates
 
(or
 
changing
 
what
 
it
 
depends
 
on,
 
such
 
as
 
the
 
workflow
 
kind)
 
says
 
so
 
too
 
(`vireonix
 
document:
 
--set
 
1.1=3:
 
the
 
pressure
 
calibration
 
(model
 
2)
 
is
 
switched
 
off
 
by
 
the
 
change
 
of
 
setting
 
1.1`),
 
exit
 
0,
 
as
 
`workflow`
 
set-setting
 
says
 
it
 
on
 
stderr
 
and
 
in
 
its
 
log;
 
a
 
document
 
file
 
holding
 
a
 
calibration
 
marked
 
applied
 
without
 
such
 
a
 
value
 
opens
 
as
 
saved,
 
and
 
`--out`
 
with
 
it
 
is
 
refused,
 
exit
 
2
 
(`model
 
2
 
refuses
 
'true'
 
for
 
setting
 
7
 
(Fill
 
in
 
all
 
the
 
pressure
 
calibration
 
boxes
 
before
 
applying.)`),
 
as
 
`run
 
--settings`
 
refuses
 
it;
 
a
 
volume
 
channel
 
change
 
(`--set
 
1.2=C`)
 
leaves
 
an
 
applied
 
saline
 
calibration
 
on,
 
acting
 
on
 
the
 
new
 
channel
 
(the
 
same
 
analysis
 
whichever
 
of
 
the
 
two
 
was
 
written
 
first),
 
or,
 
when
 
the
 
new
 
channel
 
cannot
 
take
 
it
 
(not
 
in
 
litres,
 
or
 
volumes
 
all
 
smaller
 
than
 
Vp),
 
switches
 
it
 
off
 
with
 
a
 
line
 
on
 
stderr
 
giving
 
the
 
reason;
 
a
 
channel
 
that
 
stops
 
being
 
the
 
volume
 
or
 
pressure
 
channel
 
gets
 
its
 
own
 
values
 
back;
 
a
 
channel
 
that
 
stops
 
being
 
the
 
phase
 
or
 
magnitude
 
channel
 
of
 
the
 
two-channel
 
calibrations
 
gets
 
its
 
own
 
values
 
back
 
too;
 
every
 
face
 
that
 
writes
 
a
 
setting
 
—
 
`--set`,
 
`--message`,
 
a
 
macro,
 
`workflow`
 
set-setting,
 
the
 
pages
 
and
 
dialogs
 
—
 
asks
 
the
 
same
 
rule,
 
kept
 
with
 
the
 
setting's
 
model,
 
and
 
a
 
value
 
refused
 
is
 
refused
 
everywhere
 
in
 
the
 
same
 
words
 
with
 
exit
 
2
 
and
 
changes
 
nothing
 
(a
 
refusal
 
echoes
 
the
 
option's
 
text
 
with
 
a
 
combining
 
mark
 
first
 
in
 
one
 
of
 
its
 
fields,
 
after
 
its
 
`=`,
 
`,`
 
or
 
`[`,
 
shown
 
by
 
its
 
code,
 
as
 
in
 
a
 
quoted
 
text;
 
a
 
model
 
or
 
setting
 
number
 
of
 
`--set`
 
is
 
digits
 
with
 
a
 
`-`
 
before
 
a
 
negative
 
one,
 
nothing
 
else;
 
a
 
page's
 
box
 
or
 
a
 
dialog's
 
edit
 
reads
 
its
 
whole
 
text
 
as
 
the
 
number,
 
as
 
`--set`
 
reads
 
a
 
value:
 
`100abc`,
 
`100
 
mmHg`
 
or
 
`1e2x`
 
is
 
no
 
number,
 
while
 
blanks
 
around
 
the
 
number
 
and
 
one
 
`+`
 
before
 
it
 
are
 
forgiven
 
at
 
every
 
door,
 
and
 
a
 
control
 
character
 
around
 
it
 
(a
 
tab,
 
a
 
line
 
end,
 
a
 
vertical
 
tab,
 
a
 
form
 
feed)
 
is
 
not:
 
`1<TAB>`
 
does
 
not
 
read,
 
and
 
a
 
`type`
 
or
 
`dialog`
 
line's
 
TEXT
 
holding
 
a
 
control
 
character
 
is
 
refused
 
as
 
the
 
script
 
is
 
read
 
(`the
 
TEXT
 
holds
 
a
 
control
 
character
 
(U+0009),
 
which
 
no
 
box
 
takes
 
as
 
typed`,
 
exit
 
2);
 
the
 
settings
 
dialog
 
refuses
 
a
 
minimum
 
peak
 
height
 
or
 
period
 
it
 
does
 
not
 
take
 
in
 
the
 
words
 
`--set`
 
and
 
set-setting
 
give,
 
`nan`,
 
`inf`
 
and
 
`0x10`
 
alike,
 
and
 
its
 
OK
 
(an
 
`--answer
 
ok`
 
too)
 
judges
 
every
 
value
 
it
 
would
 
commit,
 
a
 
value
 
a
 
loaded
 
document
 
held
 
as
 
well
 
as
 
a
 
typed
 
one,
 
refusing
 
with
 
the
 
rule's
 
words
 
and
 
committing
 
nothing;
 
a
 
page's
 
Apply
 
that
 
the
 
check
 
refuses
 
shows
 
its
 
balloon
 
and
 
puts
 
the
 
model
 
back
 
as
 
it
 
was
 
before
 
the
 
edit's
 
first
 
keystroke
 
(the
 
values
 
of
 
the
 
last
 
Apply
 
that
 
took,
 
never
 
a
 
prefix
 
of
 
the
 
refused
 
text
 
that
 
a
 
keystroke
 
stored),
 
values
 
and
 
flags,
 
while
 
the
 
boxes
 
keep
 
the
 
text
 
as
 
typed
 
and
 
a
 
later
 
Apply
 
reads
 
them
 
again
 
and
 
refuses
 
again;
 
a
 
keystroke
 
into
 
a
 
box
 
of
 
an
 
applied
 
calibration
 
takes
 
effect
 
at
 
once,
 
and
 
one
 
the
 
model
 
refuses
 
puts
 
the
 
model
 
back
 
as
 
it
 
was
 
before
 
the
 
typed
 
edit
 
in
 
the
 
same
 
way,
 
flag
 
and
 
values,
 
so
 
that
 
the
 
channel's
 
conversion
 
always
 
agrees
 
with
 
the
 
model,
 
the
 
box
 
keeping
 
its
 
text
 
and
 
showing
 
the
 
refusal
 
in
 
its
 
balloon;
 
an
 
edit
 
through
 
another
 
door
 
such
 
as
 
`set-setting`
 
while
 
a
 
page's
 
typed
 
edit
 
is
 
open
 
(its
 
Apply
 
refused,
 
or
 
not
 
yet
 
clicked)
 
ends
 
that
 
edit
 
first
 
as
 
a
 
refused
 
Apply
 
does,
 
every
 
model
 
it
 
touched
 
back
 
to
 
before
 
its
 
first
 
keystroke,
 
never
 
the
 
last
 
prefix
 
of
 
a
 
refused
 
text
 
a
 
keystroke
 
stored,
 
then
 
makes
 
its
 
write,
 
and
 
the
 
page's
 
boxes
 
then
 
show
 
what
 
the
 
models
 
hold;
 
a
 
change
 
another
 
door
 
makes
 
to
 
a
 
model
 
a
 
page's
 
boxes
 
write,
 
the
 
two-channel
 
pages'
 
rows
 
included,
 
ends
 
the
 
page's
 
typed
 
edit
 
too,
 
so
 
that
 
a
 
later
 
refused
 
Apply
 
never
 
takes
 
that
 
change
 
back):
 
no
 
number
 
setting
 
takes
 
NaN
 
or
 
an
 
infinity,
 
refused
 
in
 
one
 
wording
 
at
 
every
 
number
 
setting
 
and
 
door
 
(`nan`,
 
`NAN`,
 
`inf`,
 
`Infinity`:
 
`Setting
 
6.18
 
must
 
be
 
a
 
finite
 
number.`;
 
a
 
step
 
page's
 
box
 
holding
 
no
 
number
 
keeps
 
its
 
page's
 
words,
 
such
 
as
 
"The
 
slope
 
entered
 
is
 
not
 
a
 
number."),
 
a
 
refusal's
 
reason
 
names
 
a
 
number
 
as
 
the
 
door
 
was
 
given
 
it,
 
blanks
 
around
 
it
 
dropped
 
(`--set
 
1.30="
 
1E21
 
"`,
 
set-setting,
 
the
 
settings
 
dialog,
 
`--message`
 
and
 
a
 
macro
 
alike:
 
`Setting
 
1.30
 
takes
 
a
 
number
 
from
 
1e-09
 
to
 
1000,
 
not
 
1E21.`;
 
a
 
command
 
whose
 
units
 
make
 
the
 
setting's
 
value
 
another
 
names
 
that
 
after
 
it,
 
`(stored
 
as
 
…)`,
 
and
 
no
 
other),
 
a
 
negative
 
zero
 
read
 
at
 
any
 
door
 
is
 
held
 
as
 
0
 
in
 
every
 
number
 
a
 
setting
 
holds
 
(a
 
value,
 
a
 
list's,
 
a
 
matrix's
 
or
 
a
 
bolus's
 
element:
 
`--set
 
1.31=-0`
 
lists
 
`0`),
 
a
 
whole-number
 
setting
 
reads
 
a
 
whole
 
number
 
in
 
any
 
spelling
 
a
 
number
 
has
 
(`--set
 
1.58=1e1`
 
is
 
loop
 
10,
 
as
 
`SelectACardyx(1e1)`
 
is;
 
`187.6`
 
does
 
not
 
read
 
at
 
any
 
door,
 
nor
 
does
 
a
 
Boolean:
 
`'True'
 
does
 
not
 
read
 
as
 
the
 
value
 
of
 
model
 
1
 
setting
 
58`),
 
a
 
setting
 
with
 
a
 
range
 
takes
 
only
 
its
 
range
 
(the
 
minimum
 
peak
 
height
 
1.30
 
from
 
1e-09
 
to
 
1000,
 
the
 
minimum
 
period
 
1.31
 
from
 
0
 
to
 
10000
 
s,
 
the
 
alpha
 
factor
 
10.42
 
from
 
0.001
 
to
 
1000,
 
0
 
itself
 
refused
 
as
 
"Alpha
 
can
 
not
 
be
 
exactly
 
0.0";
 
the
 
conductance
 
calibration's
 
known
 
values
 
3.9
 
and
 
3.11
 
from
 
-1e20
 
to
 
1e20
 
(they
 
feed
 
the
 
cuvette
 
line,
 
whose
 
volumes
 
must
 
stay
 
within
 
what
 
a
 
sample
 
holds;
 
its
 
raw
 
points
 
3.8
 
and
 
3.10
 
take
 
any
 
finite
 
number),
 
the
 
cuvette
 
slope
 
5.15
 
from
 
-100000
 
to
 
100000
 
but
 
not
 
0,
 
a
 
slope
 
smaller
 
in
 
size
 
than
 
1e-32,
 
which
 
the
 
settings
 
cannot
 
tell
 
from
 
0,
 
refused
 
as
 
0
 
is:
 
"The
 
slope
 
can
 
not
 
be
 
zero."),
 
a
 
setting
 
with
 
a
 
choice
 
list
 
only
 
its
 
choices
 
(the
 
workflow
 
kind
 
1.0
 
0
 
to
 
6,
 
the
 
methods
 
1.72,
 
1.73,
 
1.75
 
0
 
or
 
1,
 
the
 
ESPVR
 
type
 
8.23
 
0
 
to
 
3,
 
the
 
Tau
 
model
 
13.62
 
0
 
to
 
3,
 
…),
 
a
 
unit
 
setting
 
(3.13,
 
5.33,
 
11.49,
 
14.64,
 
16.87)
 
no
 
control
 
character,
 
the
 
cuvette's
 
volume
 
unit
 
5.33
 
only
 
L
 
with
 
a
 
prefix
 
letter
 
or
 
none
 
(`mL`,
 
`uL`,
 
`L`;
 
micro
 
as
 
`u`,
 
the
 
micro
 
sign
 
`µ`
 
or
 
the
 
Greek
 
mu
 
`μ`,
 
each
 
held
 
as
 
the
 
micro
 
sign;
 
not
 
`
 
mL`,
 
`mV`,
 
`mL]`),
 
a
 
channel
 
setting
 
(1.1,
 
1.2,
 
1.76,
 
1.82)
 
only
 
a
 
channel
 
the
 
recording
 
has
 
(each
 
refused
 
in
 
one
 
form
 
naming
 
its
 
role:
 
`The
 
phase
 
channel
 
(setting
 
1.76)
 
is
 
channel
 
8,
 
which
 
the
 
recording
 
does
 
not
 
have:
 
it
 
has
 
3
 
channels.`)
 
and
 
no
 
channel
 
another
 
source
 
role
 
holds
 
(the
 
pressure
 
channel
 
not
 
the
 
volume,
 
phase
 
or
 
magnitude
 
channel,
 
the
 
volume
 
channel
 
not
 
the
 
phase
 
channel,
 
the
 
phase
 
channel
 
not
 
the
 
magnitude
 
channel,
 
each
 
of
 
which
 
gives
 
its
 
channel
 
a
 
conversion
 
of
 
its
 
own:
 
`The
 
phase
 
channel
 
(setting
 
1.76)
 
and
 
the
 
magnitude
 
channel
 
(setting
 
1.82)
 
are
 
the
 
same
 
channel,
 
channel
 
4.`),
 
a
 
rule
 
judged
 
for
 
`--set`s
 
given
 
one
 
after
 
another
 
(no
 
`--message`,
 
`--menu`
 
or
 
`--answer`
 
between
 
them)
 
by
 
the
 
state
 
they
 
leave
 
together,
 
at
 
the
 
later
 
write
 
of
 
the
 
two
 
roles,
 
so
 
that
 
`--set
 
1.1=2
 
--set
 
1.2=1`
 
swaps
 
the
 
pressure
 
and
 
volume
 
channels
 
in
 
either
 
order
 
without
 
a
 
detour
 
through
 
`none`,
 
while
 
two
 
roles
 
the
 
run
 
leaves
 
on
 
one
 
channel
 
are
 
refused
 
at
 
the
 
later
 
of
 
their
 
`--set`s
 
in
 
its
 
own
 
words;
 
`workflow`
 
set-setting
 
lines
 
are
 
judged
 
one
 
at
 
a
 
time,
 
each
 
by
 
the
 
state
 
it
 
leaves,
 
so
 
a
 
swap
 
there
 
goes
 
through
 
`none`,
 
and
 
an
 
applied
 
parallel
 
volume
 
(6.18)
 
must
 
be
 
finite,
 
within
 
±1e20
 
L
 
and
 
smaller
 
in
 
size
 
than
 
the
 
volume
 
channel's
 
largest
 
volume;
 
each
 
bolus
 
of
 
the
 
list
 
6.40
 
holds
 
a
 
value
 
by
 
the
 
same
 
range
 
(or
 
empty),
 
a
 
region
 
of
 
the
 
recording
 
(both
 
ends
 
given,
 
or
 
both
 
at
 
the
 
end
 
of
 
the
 
data
 
for
 
one
 
typed
 
in)
 
and
 
excluded
 
loops
 
that
 
are
 
indices
 
of
 
its
 
region's
 
loops
 
(0
 
or
 
more,
 
fewer
 
than
 
its
 
samples,
 
none
 
without
 
a
 
region);
 
an
 
applied
 
pressure
 
calibration
 
must
 
leave
 
the
 
pressures
 
within
 
what
 
a
 
sample
 
holds.
 
A
 
document
 
file
 
holding
 
a
 
value
 
its
 
rule
 
refuses
 
still
 
opens
 
as
 
saved,
 
but
 
`--out`
 
with
 
it
 
is
 
refused,
 
exit
 
2,
 
naming
 
the
 
model
 
and
 
the
 
rule's
 
reason;
 
a
 
write
 
is
 
judged
 
by
 
the
 
written
 
setting's
 
own
 
rule,
 
not
 
by
 
another
 
setting's
 
held
 
value,
 
so
 
such
 
a
 
document
 
is
 
repaired
 
one
 
`--set`
 
at
 
a
 
time,
 
and
 
a
 
value
 
held
 
(an
 
infinite
 
minimum
 
peak
 
height,
 
a
 
channel
 
another
 
role
 
holds)
 
blocks
 
no
 
other
 
setting's
 
write;
 
one
 
end
 
of
 
the
 
analysis
 
region
 
(1.59,
 
1.60)
 
written
 
alone
 
is
 
judged
 
as
 
a
 
position
 
of
 
the
 
recording
 
(a
 
record
 
the
 
recording
 
lacks
 
refused
 
whatever
 
its
 
number,
 
2147483647
 
too;
 
only
 
the
 
end
 
of
 
the
 
data
 
`2147483647:2147483647`
 
as
 
the
 
end
 
stands
 
for
 
"no
 
end
 
given"),
 
the
 
order
 
of
 
the
 
two
 
when
 
both
 
are
 
written
 
together
 
and
 
by
 
the
 
run
 
that
 
uses
 
them,
 
so
 
that
 
the
 
lines
 
of
 
`--print-settings`,
 
given
 
back
 
one
 
`--set`
 
each
 
in
 
their
 
printed
 
order,
 
read
 
back;
 
the
 
selected
 
loop
 
1.58
 
takes
 
only
 
an
 
index
 
of
 
the
 
loops
 
there
 
are,
 
or
 
-1
 
for
 
none,
 
and
 
a
 
selection
 
past
 
the
 
loops
 
after
 
an
 
analysis
 
that
 
found
 
fewer,
 
or
 
a
 
clear,
 
becomes
 
-1).

-
 
`vireonix
 
workflow
 
RECORDING
 
[--script
 
FILE]
 
[--out
 
DIR]
 
[--dpi
 
96|144]
 
[--program-files
 
DIR]`
  
—
 
opens
 
the
 
recording
  
with
 
the
 
module's
 
document,
 
shows
 
the
 
"Cardyx
 
Workflow"
 
pane
 
(view
 
type
 
12)
 
in
 
a
 
host
 
frame
 
that
  
is
 
the
 
host's
 
main
 
window,
 
and
 
drives
 
it
 
as
 
a
 
user
 
would
 
from
 
a
 
script
 
(UTF-8,
 
`#`
 
comments,
 
one
  
command
 
per
 
line,
 
lines
 
ending
 
with
 
LF
 
or
 
CR
 
LF,
 
texts
 
in
 
double
 
quotes):
 
`expand
 
STEP`
 
/
 
`collapse
 
STEP`
 
(a
 
click
 
on
 
that
  
step's
 
panel
 
header,
 
scrolled
 
into
 
view
 
first),
 
`select
 
ID
 
INDEX
 
[INDEX
 
...]`
 
(further
  
indexes
 
add
 
rows
 
of
 
a
 
list
 
of
 
rows,
 
as
 
Ctrl+click),
 
`type
 
ID
 
"TEXT"`,
 
`click
 
ID`
 
(controls
 
of
 
the
 
open
 
page,
  
else
 
of
 
the
 
pane:
 
1
 
auto-tile,
 
2
 
help;
 
a
 
button,
 
check
 
box
 
or
 
radio
 
button
 
is
 
clicked
 
as
 
a
  
program
 
clicks
 
it,
 
on
 
that
 
control
 
whatever
 
floats
 
above
 
its
 
place,
 
such
 
as
 
a
 
refused
 
Apply's
  
balloon,
 
once
 
it
 
is
 
shown,
 
enabled
 
and
 
scrolled
 
into
 
view;
 
a
 
page's
 
warning
 
balloon
 
closes
 
at
  
the
 
user's
 
next
 
action,
 
a
 
key
 
typed,
 
a
 
mouse
 
press
 
anywhere,
 
the
 
balloon
 
included,
 
or
 
the
 
focus
  
moving
 
on,
 
and
 
after
 
10
 
s,
 
so
 
a
 
later
 
line
 
and
 
picture
 
no
 
longer
 
meet
 
it),
 
`selection
 
RECORD
 
START
 
END
 
[CHANNEL
 
...]`
 
(seconds,
  
1-based;
 
a
 
record,
 
channel
 
or
 
time
 
the
 
recording
 
does
 
not
 
hold,
 
or
 
ends
 
out
 
of
 
order,
 
are
  
refused
 
as
 
`--select`
 
refuses
 
them,
 
exit
 
2),
 
`answer
 
yes|no|ok|cancel`,
 
`menu
 
ID`,
 
`dialog
 
ID
 
"TEXT"
 
ok|cancel`
 
(the
 
next
 
message
  
box,
 
popup
 
menu,
 
modal
 
dialog;
 
the
 
TEXT
 
is
 
typed
 
over
 
the
 
edit's
 
whole
 
text
 
as
 
`type`
 
types
 
it,
  
an
 
empty
 
`""`
 
emptying
 
it
 
at
 
both;
 
a
 
control
 
that
 
takes
 
no
 
text,
 
such
 
as
 
a
 
drop-down
 
list,
 
a
  
check
 
box
 
or
 
a
 
radio
 
button,
 
fails
 
the
 
line
 
at
 
both
 
in
 
the
 
same
 
words
 
(`control
 
1070
 
is
 
a
  
drop-down
 
list:
 
it
 
cannot
 
be
 
typed
 
into`;
 
a
 
dialog's:
 
`dialog
 
control
 
1000
 
is
 
…`),
 
exit
 
1,
  
nothing
 
typed
 
and
 
the
 
dialog
 
cancelled;
 
a
 
modal
 
dialog
 
that
 
only
 
tells
 
something,
 
as
 
the
 
settings
  
dialog's
 
"invalid
 
settings"
 
box
 
does,
 
is
 
a
 
message
 
box
 
to
 
the
 
script:
 
`answer`
 
answers
 
it,
 
and
  
without
 
one
 
the
 
line
 
fails
 
with
 
its
 
caption
 
and
 
text;
 
a
 
dialog
 
that
 
stays
 
open
 
after
 
its
 
`ok`,
  
because
 
its
 
check
 
refused
 
the
 
values
 
and
 
said
 
so
 
in
 
such
 
a
 
box,
 
is
 
cancelled
 
and
 
the
 
line
 
fails
  
with
 
exit
 
2,
 
as
 
a
 
value
 
`set-setting`
 
hands
 
over
 
that
 
the
 
setting's
 
rule
 
refuses,
 
the
 
box
 
naming
  
that
 
rule
 
in
 
the
 
words
 
`--set`
 
gives:
  
`the
 
dialog
 
did
 
not
 
close
 
on
 
ok
 
(its
 
message:
 
"Vireonix:
 
Setting
 
1.30
 
takes
 
a
 
number
 
from
 
1e-09
 
to
 
1000,
 
not
 
0.
 
One
 
or
 
more
 
settings
 
are
 
invalid
 
…"):
  
it
 
is
 
cancelled`),
 
`png
 
NAME`
 
(DIR/NAME.png
 
of
 
the
 
frame),
 
`expect
 
ID
 
"TEXT"`,
  
`expect-setting
 
MODEL
 
SETTING
 
VALUE`
 
(the
 
text
 
form
 
of
 
`--set`;
 
numbers
 
nearly
 
equal),
  
`set-setting
 
MODEL
 
SETTING
 
VALUE`
 
(the
 
same
 
text
 
form,
 
stored
 
as
 
an
 
edit
 
of
 
the
 
model
 
and
  
committed:
 
a
 
choice
 
made
 
on
 
another
 
page,
 
such
 
as
 
the
 
catheter;
 
checked
 
by
 
the
 
model
 
as
 
`--set`
  
is,
 
a
 
value
 
it
 
refuses
 
or
 
that
 
does
 
not
 
read,
 
a
 
setting
 
the
 
model
 
has
 
not,
 
or
 
a
 
number
 
that
  
names
 
no
 
model,
 
stops
 
the
 
script
 
with
 
exit
 
2
 
in
 
`--set`'s
 
words
 
(with
 
the
 
model's
 
reason);
 
a
  
model
 
the
 
document
 
has
 
not
 
made
 
yet
 
is
 
made
 
first,
 
as
 
`--set`
 
makes
 
it;
 
a
 
calibration's
  
applied
 
flag
 
set
 
true
 
that
 
its
 
apply
 
check
 
refuses
 
(a
 
value
 
not
 
filled
 
in,
 
its
 
earlier
 
step
 
not
  
done)
 
stops
 
the
 
script
 
with
 
exit
 
2
 
in
 
`--set`'s
 
words;
 
a
 
value
 
cleared
 
that
 
switches
 
an
 
applied
  
calibration
 
off
 
gives
 
a
 
line
 
on
 
stderr
 
naming
 
the
 
check;
 
a
 
write
 
that
  
switches
 
one
 
off
 
by
 
moving
 
its
 
channel
 
gives
 
`…
 
is
 
switched
 
off
 
by
 
the
 
change
 
of
 
setting
 
1.S`,
  
on
 
stderr
 
and
 
in
 
the
 
log,
 
as
 
`document
 
--set`
 
says
 
them),
 
`loops
 
NAME`
 
(the
 
loop
 
table
 
as
 
loops.tsv
 
has
 
it),
 
`note
 
ID`
 
(the
  
control's
 
text
 
written
 
into
 
the
 
log)
 
and
 
`read
 
CHANNEL
 
RECORD
 
TIME`
 
(the
 
stored
 
sample
 
at
 
TIME
  
seconds
 
into
 
the
 
record
 
and
 
the
 
value
 
the
 
channel
 
shows
 
for
 
it
 
under
 
its
 
units
 
conversion,
  
written
 
into
 
the
 
log;
 
a
 
channel,
 
record
 
or
 
time
 
the
 
recording
 
does
 
not
 
hold
 
is
 
refused
 
as
 
the
  
selection
 
line
 
refuses
 
it,
 
exit
 
2).
 
Without
 
`--script`
 
it
 
writes
 
DIR/panel-N.png
  
for
 
each
 
panel
 
of
 
the
 
document's
 
kind,
 
opened
 
in
 
turn.
 
DIR/workflow.log
 
lists
 
each
 
line
 
with
 
the
  
messages
 
(a
 
scriptable
 
command
 
by
 
name
 
with
 
its
 
data
 
bytes
 
in
 
hex),
 
message
 
boxes,
 
balloons,
  
help
 
requests,
 
menus
 
and
 
dialogs
 
it
 
caused.
 
Exit
 
0
 
when
 
every
  
line
 
ran
 
and
 
every
 
expectation
 
held;
 
1
 
with
 
`FILE:LINE:
 
reason`
 
for
 
a
 
line
 
that
 
does
 
not
 
read
  
as
 
a
 
command
 
(an
 
unknown
 
command,
 
a
 
quote
 
out
 
of
 
place;
 
nothing
 
runs),
 
a
 
failed
 
expectation,
 
a
 
missing
 
control
 
or
 
a
 
modal
 
UI
 
without
 
a
 
queued
 
answer,
  
for
 
a
 
`click`,
 
`type`,
 
`select`
 
or
 
`dialog`
 
on
 
a
 
control
 
a
 
user
 
could
 
not
 
reach:
 
hidden,
  
disabled,
 
covered
 
once
 
scrolled
 
into
 
view
 
(a
 
button
 
named
 
by
 
`click`
 
excepted,
 
as
 
above),
 
or
 
a
 
label
 
the
 
mouse
 
passes
 
through
 
("control
 
1269
 
is
  
disabled:
 
typing
 
into
 
it
 
changes
 
nothing";
 
nothing
 
is
 
done
 
to
 
it,
 
a
 
dialog
 
is
 
cancelled),
 
and
 
a
  
`type`
 
into
 
a
 
control
 
that
 
takes
 
no
 
text
 
("control
 
1077
 
is
 
a
 
check
 
box:
 
it
 
cannot
 
be
 
typed
  
into");
 
for
 
any
 
line
 
after
 
the
 
pane
 
closed
 
(`set-setting
 
1
 
34
 
false`
 
closes
 
it;
 
the
 
log
 
says
  
"pane:
 
closed"
 
under
 
the
 
line
 
that
 
closed
 
it):
 
"the
 
workflow
 
pane
 
is
 
closed:
 
line
 
2
 
closed
 
it";
  
and
 
at
 
the
 
end
 
for
 
an
 
`answer`,
 
`menu`
 
or
 
`dialog`
 
line
 
that
 
nothing
 
took
 
(naming
 
the
 
first
 
such
  
line,
 
and
 
the
 
others
 
after
 
it);
  
2
 
for
 
a
 
usage
 
error,
 
a
 
carriage
 
return
 
that
 
ends
 
no
 
line
 
or
 
any
 
other
 
character
 
some
 
reader
  
ends
 
a
 
line
 
at
 
(a
 
vertical
 
tab,
 
a
 
form
 
feed,
 
U+0085,
 
U+2028,
 
U+2029;
 
`SCRIPT:LINE:COLUMN:
 
a
 
line
  
separator
 
(U+2028)
 
that
 
ends
 
no
 
line
 
…`,
 
nothing
 
runs;
 
a
 
line
 
that
 
is
 
not
 
valid
 
UTF-8
 
is
 
refused
  
as
 
a
 
macro's
 
is,
 
`SCRIPT:LINE:COLUMN:
 
the
 
line
 
is
 
not
 
valid
 
UTF-8`,
 
exit
 
1),
 
a
  
line's
 
argument
 
refused
 
before
 
anything
 
runs,
 
as
 
`document
 
--set`
 
refuses
 
a
 
value
 
(one
 
missing
  
or
 
one
 
too
 
many,
 
a
 
number
 
that
 
is
 
no
 
whole
 
number
 
or
 
outside
 
the
 
command's
 
range
 
such
 
as
  
`read
 
0
 
1
 
0.5`
 
or
 
`set-setting
 
1
 
2147483648
 
1`,
 
a
 
time
 
that
 
is
 
no
 
number
 
of
 
seconds,
 
a
 
word
 
not
  
in
 
the
 
command's
 
list,
 
a
 
name
 
that
 
is
 
no
 
plain
 
file
 
name;
 
a
 
channel
 
or
 
setting
 
number
 
is
 
read
  
and
 
refused
 
by
 
the
 
rule
 
and
 
in
 
the
 
words
 
of
 
the
 
other
 
doors
 
that
 
take
 
one:
 
`FILE:LINE:
 
CHANNEL
  
takes
 
a
 
channel
 
number
 
from
 
1,
 
not
 
"0"`
 
as
 
`analyze
 
--pressure
 
0`
 
says
 
it,
 
and
 
`FILE:LINE:
 
the
  
setting
 
number
 
'2147483648'
 
is
 
not
 
a
 
whole
 
number`
 
as
 
`document
 
--set
 
1.2147483648=1`
 
says
 
it),
  
or
 
an
 
INDEX
 
of
 
`select`
 
beyond
 
the
 
rows
 
of
 
its
 
list
 
(host/cli/workflow_command.h,
  
host/workflow_script.h).
 
`--program-files
 
DIR`
 
is
  
where
 
the
 
module
 
looks
 
for
 
the
 
installed
 
control
 
program
 
(without
 
it
 
the
 
program
 
counts
 
as
 
not
  
installed,
 
and
 
the
 
calibration
 
pages
 
show
 
their
 
install
 
hint).

-
 
`vireonix
 
selftest
 
[--list]
 
[--filter
 
TEXT]
 
[--seed
 
N]
 
[--module
 
PATH]`
 
—
 
runs
 
the
 
module's
 
five
  
built-in
 
self-tests
 
of
 
its
 
event
 
calculations
 
(seven
 
cases
 
each)
 
through
 
the
 
host's
 
unit-test
  
registry:
 
prints
 
`seed
 
T`,
 
one
 
`PASS
 
<case>`
 
or
 
`FAIL
 
<case>:
 
<message>`
 
line
 
per
 
case
 
with
 
its
  
time,
 
then
 
`<n>
 
cases:
 
<p>
 
passed,
 
<f>
 
failed`;
 
exit
 
0
 
when
 
every
 
case
 
passed,
 
1
 
when
 
one
 
failed
  
or
 
the
 
module
 
cannot
 
be
 
loaded,
 
2
 
for
 
a
 
usage
 
error.
 
`--list`
 
prints
 
the
 
tests,
 
their
 
owner
 
and
  
their
 
cases
 
without
 
running
 
them;
 
`--filter`
 
keeps
 
the
 
cases
 
whose
 
name
 
contains
 
TEXT
 
(a
 
TEXT
  
that
 
no
 
case
 
name
 
contains
 
is
 
a
 
usage
 
error);
 
`--seed`
  
sets
 
the
 
platform
 
clock
 
(seconds
 
since
 
1970,
 
0
 
to
 
2147483647)
 
the
 
random
 
choices
 
are
 
seeded
  
from;
 
`--module
 
PATH`
 
(also
 
before
 
`selftest`)
 
names
 
the
 
module
 
whose
 
tests
 
run.
 
CI
 
runs
 
it
  
(ctest
 
`vireonix_selftest_all`).

-
 
`vireonix
 
give-up
 
JOURNAL`
 
—
 
gives
 
up
 
the
 
unfinished
 
set
 
of
 
a
 
run
 
that
 
ended,
 
named
 
by
 
its
  
journal
 
(`D/.vireonix-commit-PID`,
 
as
 
the
 
line
 
of
 
a
 
run
 
refused
 
for
 
that
 
set
 
names
 
it),
 
when
 
a
  
folder
 
of
 
the
 
set
 
is
 
gone
 
for
 
good
 
(deleted,
 
or
 
another
 
folder
 
made
 
at
 
its
 
path):
 
each
 
folder
  
of
 
the
 
set
 
still
 
there
 
is
 
settled
 
whole,
 
as
 
the
 
next
 
run
 
would
 
settle
 
it
 
(the
 
set's
 
new
 
files
  
where
 
its
 
journals
 
there
 
hold
 
every
 
file
 
written
 
and
 
synced
 
or
 
say
 
it
 
was
 
done,
 
the
 
earlier
  
ones
 
otherwise;
 
the
 
same
 
way
 
whichever
 
folder
 
it
 
is
 
run
 
from),
 
its
 
temporaries
 
there
 
removed,
  
and
 
the
 
folder
 
that
 
is
 
not
 
there
 
is
 
left
 
out
 
(nothing
 
at
 
its
 
path
 
is
 
touched).
 
Each
 
folder
  
settled
 
keeps
 
the
 
set's
 
journal,
 
marked
 
with
 
the
 
way
 
the
 
set
 
went:
 
a
 
folder
 
left
 
out
 
that
 
comes
  
back
 
later
 
still
 
holds
 
its
 
own
 
journal
 
of
 
the
 
set,
 
and
 
the
 
next
 
run
 
into
 
it
 
(or
 
`vireonix
  
give-up`
 
of
 
that
 
journal)
 
settles
 
it
 
the
 
same
 
way,
 
after
 
which
 
no
 
folder
 
of
 
the
 
set
 
holds
 
a
  
journal
 
of
 
it.
 
Runs
 
into
 
a
 
settled
 
folder
 
go
 
ahead
 
meanwhile.
 
Giving
 
up
 
a
 
marked
 
journal
 
again
  
changes
 
nothing
 
(the
 
folder
 
left
 
out
 
may
 
only
 
be
 
away:
 
the
 
mark
 
is
 
what
 
it
 
follows
 
once
 
back)
  
and
 
says
 
so;
 
the
 
mark
 
holds
 
none
 
of
 
the
 
set's
 
files,
 
so
 
once
 
that
 
folder
 
is
 
known
 
to
 
be
 
gone
  
for
 
good,
 
deleting
 
it
 
loses
 
nothing.
 
Prints
 
`Left
 
out
 
FOLDER`
 
and
 
`Settled
 
FOLDER
 
with
 
the
 
set's
 
new
 
files`
 
(or
 
`earlier
  
files`)
 
per
 
folder
 
it
 
acted
 
on,
 
`Left
 
as
 
it
 
is
 
FOLDER
 
(no
 
journal
 
of
 
the
 
set
 
there:
 
settled
  
before)`
 
for
 
a
 
folder
 
of
 
the
 
set
 
that
 
is
 
there
 
without
 
its
 
journal
 
(settled
 
by
 
hand,
 
as
 
the
  
line
 
for
 
a
 
journal
 
that
 
does
 
not
 
read
 
advises),
 
and,
 
for
 
a
 
journal
 
given
 
up
 
before,
 
`Already
 
given
 
up:
 
FOLDER
 
was
  
settled
 
with
 
the
 
set's
 
new
 
files
 
then;
 
its
 
journal
 
stays,
 
for
 
the
 
folder
 
left
 
out
 
should
 
it
 
come
  
back`;
 
exit
 
0.
 
JOURNAL
 
in
 
a
 
copy
 
of
 
a
 
folder
 
of
 
the
 
set
 
(which
 
a
 
run
 
refuses:
 
another
 
folder
 
than
  
the
 
set's)
 
settles
 
that
 
copy
 
on
 
its
 
own,
 
whatever
 
became
 
of
 
the
 
set's
 
other
 
folders:
 
whole
 
with
  
the
 
set's
 
new
 
files
 
where
 
its
 
journal
 
says
 
every
 
one
 
was
 
written
 
and
 
synced
 
(or
 
that
 
the
 
set
 
was
  
done
 
or
 
given
 
up
 
with
 
them)
 
and
 
the
 
copy
 
holds
 
each
 
of
 
them
 
(told
 
by
 
their
 
bytes,
 
at
 
its
 
name
 
or
  
under
 
its
 
temporary),
 
else
 
whole
 
with
 
its
 
earlier
 
files
 
where
 
it
 
holds
 
each
 
of
 
them;
 
its
 
journal
  
and
 
temporaries
 
go,
 
and
 
nothing
 
outside
 
it
 
is
 
touched
 
(`Settled
 
FOLDER
 
on
 
its
 
own
 
(a
 
copy
 
of
 
a
  
folder
 
of
 
the
 
set)
 
with
 
the
 
set's
 
new
 
files`).
 
Exit
 
1
 
with
 
one
 
line
 
when
 
a
  
folder
 
of
 
the
 
set
 
is
 
there
 
but
 
cannot
 
be
 
written
 
or
 
opened,
 
a
 
file
 
cannot
 
be
 
put
 
in
 
place
 
or
  
back
 
or
 
is
 
not
 
the
 
file
 
the
 
run
 
wrote
 
(as
 
for
 
a
 
run),
 
a
 
copy
 
holds
 
a
 
file
 
that
 
is
 
neither
 
the
  
run's
 
new
 
one
 
nor
 
an
 
earlier
 
one
 
(changed
 
since:
 
nothing
 
of
 
it
 
is
 
touched),
 
JOURNAL
 
does
 
not
  
read
 
(emptied,
 
cut
 
or
 
changed
 
anywhere
 
since
 
its
 
run
 
wrote
 
it:
 
nothing
 
is
 
settled
 
by
 
it
 
nor
 
said
  
to
 
be,
 
"cannot
 
give
 
up
 
JOURNAL:
 
it
 
does
 
not
 
read
 
…",
 
with
 
the
 
same
 
way
 
out
 
as
 
a
 
run's
 
line
 
where
  
another
 
journal
 
of
 
the
 
set
 
reads,
 
else
 
"…:
 
a
 
run
 
into
 
its
 
folder
 
removes
 
it
 
where
 
its
 
run
 
made
  
nothing
 
there,
 
else
 
…"),
 
or
 
JOURNAL
 
is
 
no
 
journal
 
of
 
a
 
run
 
that
 
ended
 
("cannot
 
give
 
up
 
JOURNAL:
  
No
 
such
 
file
 
or
 
directory",
  
"…:
 
a
 
run
 
that
 
is
 
still
 
running
 
holds
 
it",
 
said
 
at
 
once,
 
"…:
 
it
 
is
 
not
 
a
 
journal
 
this
 
command
  
wrote,
 
and
 
no
 
journal
 
of
 
a
 
set
 
found
 
names
 
it
 
…;
 
if
 
a
 
run
 
of
 
yours
 
left
 
it,
 
a
 
run
 
into
 
another
  
folder
 
of
 
that
 
run's
 
set
 
tells
 
the
 
way
 
out,
 
else
 
it
 
is
 
another's
 
file");
 
a
 
journal
 
it
 
settled
 
the
 
set
 
by
 
goes
 
last,
 
after
 
what
 
it
 
did
 
is
 
printed:
 
a
 
give-up
 
killed
  
at
 
any
 
point
 
and
 
run
 
again
 
finishes
 
the
 
set
 
the
 
same
 
way
 
and
 
prints
 
it,
 
and
 
once
 
the
 
journal
 
is
  
gone
 
"No
 
such
 
file
 
or
 
directory
 
(a
 
set
 
given
 
up
 
is
 
settled
 
once
 
this
 
journal
 
is
 
gone)").

-
 
`vireonix
 
plot
 
RECORDING
 
[--out
 
DIR]
 
[--size
 
WxH]
 
[--dpi
 
96|144]`
 
plus
 
`analyze`'s
 
options
 
—
  
analyses
 
the
 
recording
 
as
 
`vireonix
 
analyze`
 
does
 
(same
 
options,
 
errors
 
and
 
exit
 
codes),
 
opens
  
the
 
module's
 
document
 
on
 
it
 
and
 
has
 
the
 
module
 
draw
 
its
 
"pv-loops"
 
picture
 
in
 
a
 
headless
 
window
  
of
 
WxH
 
pixels
 
(default
 
800x600,
 
sides
 
up
 
to
 
4096,
 
at
 
least
 
400x300
 
at
 
96
 
DPI
 
and
 
600x450
 
at
  
144
 
DPI
 
to
 
hold
 
the
 
axes
 
and
 
the
 
legend:
 
a
 
smaller
 
size
 
is
 
a
 
usage
 
error,
 
exit
 
2):
 
every
  
included
 
loop
 
as
 
a
 
grey
 
hairline
 
of
 
volume
 
against
 
pressure,
 
the
 
linear
 
ESPVR
 
(dark
 
red)
 
and
 
the
  
exponential
 
EDPVR
 
(dark
 
blue)
 
across
 
the
 
plot,
 
the
 
end-systolic
 
points
 
as
 
small
 
red
 
triangles
  
and
 
the
 
end-diastolic
 
points
 
as
 
small
 
blue
 
squares
 
over
 
them,
 
the
 
axes
 
"Volume
 
(µL)"
 
and
  
"Pressure
 
(mmHg)"
 
from
 
the
 
channels'
 
titles
 
and
 
units,
 
the
 
ranges
 
the
 
loops'
 
extents
 
widened
 
by
  
5
 
%
 
on
 
each
 
side,
 
and
 
below
 
the
 
axes
 
a
 
legend
 
naming
 
the
 
loops
 
(with
 
their
 
number),
 
the
 
two
  
kinds
 
of
 
points
 
and
 
each
 
relation
 
with
 
its
 
equation
 
and
 
r²
 
(the
 
coefficients
 
of
 
relations.txt,
  
four
 
significant
 
digits;
 
"r²
 
not
 
computable"
 
for
 
a
 
level,
 
as
 
relations.txt
 
says
 
it).
 
The
 
axis
 
numbers
 
are
 
written
 
as
 
the
 
module's
 
views
 
write
 
theirs:
  
in
 
full,
 
or
 
every
 
number
 
of
 
an
 
axis
 
in
 
scientific
 
form
 
("8e21")
 
once
 
the
 
widest
 
would
 
be
 
wider
  
than
 
"-00000000".
 
Text,
 
lines
 
and
 
markers
 
follow
 
`--dpi`
 
and
 
grow
 
with
 
pictures
 
larger
  
than
 
800x600.
 
Writes
 
`DIR/pv-loops.png`
 
atomically
 
(DIR
 
as
 
for
 
`analyze`)
 
and
 
prints
 
the
 
loops
  
plotted
 
and
 
the
 
file;
 
`--timings`
 
adds
 
its
 
stages
 
(read,
 
analyse,
 
draw,
 
write).
 
A
 
recording
  
without
 
loops
 
ends
 
with
 
an
 
error
 
that
 
says
 
why
 
(exit
 
1),
 
nothing
 
written.

-
 
`vireonix
 
render
 
RECORDING
 
[--out
 
DIR]
 
[--what
 
NAMES]
 
[--format
 
png|svg]
 
[--size
 
WxH]
  
[--dpi
 
96|144]`
 
plus
 
`analyze`'s
 
options
 
—
 
the
 
module's
 
windows
 
over
 
the
 
analysed
 
recording,
  
drawn
 
into
 
`DIR/NAME.png`
 
or
 
`DIR/NAME.svg`
 
(see
 
"Pictures
 
of
 
the
 
module's
 
windows"
 
below);
  
`--timings`
 
adds
 
its
 
stages
 
(read,
 
analyse,
 
draw,
 
write).

##
 
Outputs
 
of
 
`vireonix
 
analyze`

`vireonix
 
analyze
 
RECORDING
 
[--out
 
DIR]
 
[--table
 
FILE]
 
[--pressure
 
N]
 
[--volume
 
N]
 
[--ecg
 
N]

[--edp
 
pressure|ecg]
 
[--tau
 
0|1|2|3]
 
[--es-mode
 
0|1]
 
[--sv-mode
 
0|1]
 
[--ef-method
 
0|1]
 
[--timings]`

reads
 
a
 
text
 
recording
 
(UTF-8;
 
`#`
 
comment
 
lines;
 
`#record`
 
starts
 
a
 
new
 
record;
 
header
 
`Time
 
[s]`

then
 
`Title
 
[unit]`
 
per
 
channel,
 
neither
 
holding
 
a
 
control
 
character,
 
and
 
a
 
unit
 
nothing
 
a
 
unit

setting
 
refuses
 
either:
 
a
 
line
 
or
 
paragraph
 
separator,
 
a
 
bidirectional
 
control,
 
an
 
invisible

character
 
such
 
as
 
U+200B
 
or
 
U+FEFF,
 
or
 
U+FFFD,
 
each
 
refused
 
with
 
its
 
line
 
and
 
byte
 
column;
 
one

tab-separated
 
line
 
per
 
sample;
 
the
 
sample
 
interval,
 
the

time
 
step
 
between
 
the
 
first
 
two
 
samples,
 
from
 
1
 
µs
 
to
 
1000
 
s;
 
numbers
 
in
 
the
 
classic
 
locale
 
with

at
 
most
 
one
 
sign,
 
`+`
 
or
 
`-`:
 
`+-1`,
 
`-+1`,
 
`++1`
 
and
 
`--1`
 
are
 
refused
 
as
 
"not
 
a
 
number";
 
a

sample
 
is
 
a
 
float:
 
any
 
number
 
past
 
its
 
range,
 
at
 
either
 
end
 
and
 
however
 
it
 
is
 
written
 
(`3.5e38`,

`-1e400`,
 
four
 
hundred
 
digits),
 
is
 
refused
 
as
 
"beyond
 
the
 
range
 
of
 
a
 
sample
 
(3.4028234663852886e+38)",

and
 
any
 
number
 
nearer
 
to
 
0
 
than
 
to
 
the
 
smallest
 
float
 
(`1e-46`,
 
`1e-400`)
 
reads
 
as
 
0,
 
the

float
 
nearest
 
to
 
it,
 
as
 
every
 
number
 
reads
 
as
 
its
 
nearest
 
float,
 
rounded
 
from
 
its
 
digits,
 
not

through
 
a
 
double),
 
runs
 
the
 
module's
 
own

detector
 
and
 
loop
 
analyzer
 
through
 
the
 
host's
 
formula
 
engine
 
and
 
writes,
 
atomically:

-
 
`DIR/loops.tsv`:
 
a
 
header
 
naming
 
each
 
column
 
with
 
its
 
unit
 
in
 
brackets
 
(`SW
 
[mmHg*µL]`,
 
in
 
the
  
units
 
of
 
the
 
channels
 
as
 
recorded
 
or
 
calibrated),
 
then
 
one
 
row
 
per
 
loop:
 
`Record`
 
and
 
`Loop`
  
(from
 
1,
 
loops
 
numbered
 
per
 
record),
 
`First
 
sample
 
(from
 
0)`
 
(the
 
loop's
 
first
 
tick
 
in
 
its
  
record,
 
counted
 
from
 
0),
 
`Status
 
(0
 
included,
 
1
 
excluded)`,
 
then
 
the
 
31
 
parameters
 
(glossary
  
below)
 
at
 
most
 
9
 
significant
 
digits,
 
a
 
zero
 
as
 
`0`,
 
never
 
`-0`
 
(also
 
from
 
samples
 
written
  
`-0`);
 
an
 
empty
 
field
 
where
 
a
 
value
 
cannot
 
be
 
computed;

-
 
`DIR/relations.txt`:
 
two
 
`#`
 
lines
 
naming
 
the
 
units
 
and
 
the
 
form,
 
then
 
one
 
line
 
per
 
relation
 
in
  
one
 
form,
 
`NAME:
 
EQUATION;
 
coefficient=value
 
[unit]
 
...;
 
r2=…
 
n=…`
 
(r2
 
the
 
coefficient
 
of
  
determination,
 
1
 
−
 
SSE/SST,
 
also
 
for
 
a
 
curve
 
through
 
exactly
 
as
 
many
 
points
 
as
 
it
 
has
  
coefficients,
 
such
 
as
 
the
 
exponential
 
EDPVR
 
through
 
two:
 
1
 
for
 
an
 
exact
 
fit
 
(the
 
quadratic
 
ESPVR
  
alone
 
needs
 
a
 
loop
 
more
 
than
 
its
 
three
 
coefficients:
 
through
 
three
 
loops
 
its
 
line
 
is
 
`not
  
computable`);
 
`r2=not
 
computable`
  
where
 
the
 
points
 
leave
 
it
 
undefined,
 
every
 
value
 
of
 
the
 
fitted
 
quantity
 
equal:
 
the
 
relation
 
is
  
then
 
that
 
level,
 
slope
 
0
 
(k
 
=
 
0,
 
c1
 
=
 
c2
 
=
 
0),
 
for
 
every
 
relation
 
alike;
 
n
 
the
 
loops
 
in
  
the
 
fit),
 
or
 
`NAME:
 
EQUATION;
 
not
 
computable`
 
(where
 
the
 
volumes,
 
or
 
whatever
 
the
 
relation
 
is
  
fitted
 
against,
 
do
 
not
 
spread);
 
then
 
the
  
ESPVR–EDPVR
 
intersection
 
and
 
V0
 
(glossary
 
below).
 
Every
 
number
 
is
 
written
 
in
 
the
 
shortest
 
form
  
that
 
reads
 
back
 
as
 
the
 
same
 
double
 
(`slope=5.967058729245944`
 
on
 
the
 
bundled
 
recording,
 
a
 
zero
 
as
 
`0`,
 
never
 
`-0`),
 
so
 
a
  
value
 
computed
 
again
 
from
 
the
 
file,
 
such
 
as
 
a
 
loop's
 
PVA
 
from
 
the
 
intersection
 
and
 
A
 
and
 
k,
 
is
  
the
 
program's
 
to
 
PVA's
 
nine
 
digits,
 
with
 
the
 
loop's
 
samples
 
(and
 
its
 
Ves,
 
Pes,
 
Ved
 
and
 
Ped,
  
which
 
are
 
samples)
 
taken
 
as
 
the
 
32-bit
 
floats
 
the
 
recording's
 
numbers
 
read
 
as
 
and
 
loops.tsv's
  
nine
 
digits
 
give
 
back:
 
far
 
from
 
zero
 
the
 
decimal
 
text
 
differs
 
from
 
the
 
float
 
(`1009.6524`
 
is
  
the
 
float
 
1009.6524047851562),
 
and
 
read
 
as
 
a
 
double
 
it
 
moves
 
PVA
 
in
 
its
 
sixth
 
digit;

-
 
with
 
`--table
 
FILE`,
 
the
 
Hemodynamics
 
Table
 
as
 
CSV:
 
the
 
text
 
the
 
table
 
window's
 
Export
 
button
  
writes
 
(its
 
visible
 
columns
 
with
 
their
 
units,
 
one
 
row
 
per
 
loop,
 
the
 
summary
 
rows,
 
a
 
zero
  
without
 
a
 
sign:
 
`0.000`,
 
never
 
`-0.000`),
 
made
 
by
 
that
 
button
 
over
 
the
 
analysis's
 
document.

The
 
summary
 
on
 
stdout
 
gives
 
the
 
loops
 
found,
 
the
 
mean
 
heart
 
rate,
 
the
 
linear
 
ESPVR's
 
slope
 
and
 
V0,

each
 
with
 
a
 
fixed
 
number
 
of
 
decimals
 
(below
 
0.1
 
in
 
magnitude,
 
that
 
many
 
significant
 
digits),
 
or,

where
 
that
 
is
 
wider
 
than
 
the
 
views'
 
axes
 
write
 
a
 
number
 
in
 
full
 
(`-00000000`),
 
in
 
their
 
scientific

form
 
with
 
the
 
same
 
last
 
decimal
 
(`ESPVR
 
V0:
 
3.399999952144360e38
 
µL`,
 
`1.23456789e4`).

With
 
no
 
loop
 
found,
 
a
 
line
 
on
 
stderr
 
says
 
why
 
(the
 
minimum
 
peak
 
height
 
of
 
20
 
in
 
the
 
pressure

channel's
 
own
 
unit
 
against
 
the
 
channel's
 
highest
 
value,
 
an
 
empty
 
analysis
 
region,
 
online
 
mode,

no
 
pressure
 
or
 
volume
 
channel
 
chosen
 
by
 
a
 
document
 
whose
 
channels'
 
titles
 
it
 
does
 
not
 
recognise);

the
 
same
 
channel
 
for
 
`--pressure`
 
and
 
`--volume`
 
is
 
a
 
usage
 
error,
 
which
 
says
 
how
 
each
 
was
 
chosen

(an
 
option,
 
its
 
title,
 
or
 
the
 
usual
 
place
 
when
 
no
 
channel
 
has
 
the
 
title).
 
A
 
missing
 
file,
 
a
 
malformed

header
 
or
 
line
 
(with
 
its
 
line
 
number),
 
a
 
default
 
channel
 
the
 
recording
 
does
 
not
 
have
 
(channel
 
2

for
 
the
 
volume
 
of
 
a
 
one-channel
 
recording,
 
or
 
the
 
ECG's
 
for
 
`--edp
 
ecg`)
 
or
 
a
 
recording
 
without

samples
 
ends
 
the
 
command
 
with
 
one
 
line
 
on
 
stderr
 
and
 
exit
 
code
 
1;
 
a
 
channel
 
option
 
naming
 
a

channel
 
the
 
recording
 
does
 
not
 
have
 
(`--pressure`,
 
`--volume`,
 
`--ecg`,
 
the
 
last
 
whether
 
or
 
not

`--edp
 
ecg`
 
uses
 
it)
 
is
 
refused
 
as
 
the
 
setting
 
that
 
holds
 
the
 
channel
 
refuses
 
it
 
at
 
every
 
door,
 
in

the
 
setting's
 
rule's
 
words,
 
exit
 
2,
 
nothing
 
written
 
(`vireonix
 
analyze:
 
--pressure
 
7:
 
The
 
pressure

channel
 
(setting
 
1.1)
 
is
 
channel
 
7,
 
which
 
the
 
recording
 
does
 
not
 
have:
 
it
 
has
 
3
 
channels.
 
(see

vireonix
 
analyze
 
--help)`,
 
as
 
`vireonix
 
document
 
R
 
--set
 
1.1=6`
 
refuses
 
the
 
same
 
0-based
 
channel;

`--ecg`,
 
which
 
no
 
setting
 
holds,
 
in
 
the
 
same
 
form
 
without
 
one),
 
in
 
`analyze`,
 
`plot`,
 
`render`
 
and

`run`
 
alike;
 
so
 
does
 
a
 
sample
 
interval

outside
 
1
 
µs
 
to
 
1000
 
s
 
(`FILE:
 
the
 
sample
 
interval
 
of
 
X
 
s
 
is
 
outside
 
1e-06
 
s
 
to
 
1000
 
s
 
(1
 
MHz
 
to

1
 
mHz),
 
the
 
range
 
the
 
analysis
 
carries`).
 
Why
 
that
 
range:
 
the
 
analysis
 
differentiates
 
the

samples
 
(up
 
to
 
the
 
second
 
order,
 
dividing
 
by
 
the
 
interval
 
each
 
time)
 
and
 
keeps
 
the
 
results
 
as

32-bit
 
floats;
 
at
 
1
 
µs
 
a
 
second
 
difference
 
is
 
multiplied
 
by
 
1e12,
 
so
 
any
 
sample
 
up
 
to
 
8e25
 
in

magnitude
 
keeps
 
dP/dt,
 
dV/dt
 
and
 
the
 
values
 
taken
 
at
 
their
 
extremes
 
inside
 
float
 
range
 
(3.4e38),

while
 
shorter
 
intervals
 
push
 
them
 
out
 
of
 
it
 
and
 
those
 
columns
 
go
 
wrong.
 
At
 
1000
 
s
 
the
 
longest

record
 
the
 
host
 
holds
 
(2147483646
 
samples)
 
lasts
 
2.1e12
 
s,
 
whose
 
hours
 
still
 
fit
 
the
 
time
 
axis's

32-bit
 
hour
 
count
 
(which
 
would
 
overflow
 
beyond
 
3600
 
s);
 
within
 
the
 
range
 
every
 
column
 
is
 
the
 
same

in
 
every
 
unit
 
of
 
time
 
(rates
 
scale
 
with
 
the
 
interval,
 
values
 
taken
 
at
 
landmarks
 
do
 
not).
 
`--timings`
 
adds
 
the

wall-clock
 
seconds
 
of
 
the
 
job's
 
stages
 
(read,
 
analyse,
 
relations,
 
write)
 
to
 
the
 
summary;

`bench/main_job`
 
times
 
the
 
job
 
on
 
an
 
hour
 
of
 
recording
 
(figures
 
in
 
`bench/README.md`).

###
 
Glossary
 
of
 
loops.tsv

P
 
is
 
the
 
pressure
 
channel's
 
unit,
 
V
 
the
 
volume
 
channel's
 
(mmHg
 
and
 
µL
 
(the
 
recorded
 
uL)
 
on
 
the
 
bundled
 
recording);

every
 
value
 
is
 
of
 
one
 
loop,
 
from
 
one
 
end-diastole
 
to
 
the
 
next.

|
 
column
 
|
 
unit
 
|
 
what
 
it
 
is
 
|

|---|---|---|

|
 
SW
 
|
 
P*V
 
|
 
stroke
 
work:
 
the
 
area
 
enclosed
 
by
 
the
 
loop
 
|

|
 
CO
 
|
 
V/min
 
|
 
cardiac
 
output:
 
HR
 
×
 
SV
 
|

|
 
SV
 
|
 
V
 
|
 
stroke
 
volume;
 
`--sv-mode
 
0`
 
(default)
 
from
 
stable
 
volumes:
 
the
 
mean
 
volume
 
around
 
dP/dt
 
max
 
(where
 
dP/dt
 
exceeds
 
half
 
its
 
maximum)
 
minus
 
the
 
mean
 
volume
 
over
 
the
 
third
 
of
 
the
 
pressure
 
fall
 
before
 
end-ejection;
 
`--sv-mode
 
1`
 
Vmax
 
−
 
Vmin
 
|

|
 
Vmax,
 
Vmin
 
|
 
V
 
|
 
the
 
loop's
 
largest
 
and
 
smallest
 
volume
 
|

|
 
Ves,
 
Ved
 
|
 
V
 
|
 
end-systolic
 
and
 
end-diastolic
 
volume
 
|

|
 
Pmax,
 
Pmin,
 
Pmean
 
|
 
P
 
|
 
the
 
loop's
 
largest,
 
smallest
 
and
 
mean
 
pressure
 
|

|
 
Pdev
 
|
 
P
 
|
 
developed
 
pressure:
 
Pmax
 
−
 
Pmin
 
|

|
 
Pes,
 
Ped
 
|
 
P
 
|
 
end-systolic
 
and
 
end-diastolic
 
pressure;
 
end-systole
 
is,
 
with
 
`--es-mode
 
0`
 
(default),
 
the
 
sample
 
of
 
largest
 
P/V,
 
with
 
`--es-mode
 
1`
 
found
 
by
 
a
 
sinusoidal
 
fit
 
of
 
the
 
isovolumic
 
pressure
 
|

|
 
HR
 
|
 
bpm
 
|
 
heart
 
rate:
 
60
 
/
 
the
 
loop's
 
duration
 
in
 
seconds
 
|

|
 
EF
 
|
 
%
 
|
 
ejection
 
fraction:
 
`--ef-method
 
0`
 
(default)
 
SV
 
/
 
V@dP/dt
 
max
 
×
 
100,
 
`--ef-method
 
1`
 
SV
 
/
 
Ved
 
×
 
100
 
|

|
 
Ea
 
|
 
P/V
 
|
 
arterial
 
elastance:
 
Pes
 
/
 
SV
 
|

|
 
PowMax
 
|
 
P*V/s
 
|
 
maximum
 
power:
 
the
 
largest
 
product
 
P·dV/dt
 
over
 
the
 
loop
 
|

|
 
dP/dt
 
max,
 
dP/dt
 
min
 
|
 
P/s
 
|
 
the
 
steepest
 
rise
 
and
 
fall
 
of
 
pressure
 
|

|
 
dV/dt
 
max,
 
dV/dt
 
min
 
|
 
V/s
 
|
 
the
 
fastest
 
filling
 
and
 
emptying
 
|

|
 
P@dV/dt
 
max
 
|
 
P
 
|
 
the
 
pressure
 
at
 
dV/dt
 
max
 
|

|
 
P@dP/dt
 
max
 
|
 
P
 
|
 
the
 
pressure
 
at
 
dP/dt
 
max
 
|

|
 
V@dP/dt
 
max,
 
V@dP/dt
 
min
 
|
 
V
 
|
 
the
 
volume
 
at
 
dP/dt
 
max
 
and
 
at
 
dP/dt
 
min
 
|

|
 
PVA
 
|
 
P*V
 
|
 
pressure–volume
 
area:
 
SW
 
+
 
PE,
 
bounded
 
by
 
the
 
ESPVR
 
and
 
EDPVR
 
chosen
 
for
 
the
 
Loop
 
View
 
(the
 
module's
 
own
 
types,
 
linear
 
ESPVR
 
and
 
exponential
 
EDPVR,
 
on
 
every
 
face:
 
`analyze`,
 
`run`,
 
the
 
document's
 
Analyze),
 
through
 
their
 
intersection;
 
computed
 
from
 
the
 
relations'
 
own
 
values.
 
Needs
 
three
 
included
 
loops
 
(the
 
exponential
 
EDPVR
 
of
 
the
 
PVA
 
needs
 
three;
 
two
 
with
 
a
 
linear
 
EDPVR):
 
with
 
two,
 
PVA,
 
PE
 
and
 
CE
 
are
 
empty
 
though
 
relations.txt
 
gives
 
both
 
relations
 
and
 
where
 
they
 
meet.
 
Empty
 
too
 
where
 
the
 
exponential
 
EDPVR
 
is
 
not
 
computable
 
or
 
is
 
a
 
level
 
(k
 
=
 
0:
 
every
 
loop's
 
Ped
 
the
 
same),
 
or
 
the
 
relations
 
do
 
not
 
meet
 
|

|
 
PE
 
|
 
P*V
 
|
 
potential
 
energy:
 
the
 
area
 
between
 
the
 
loop's
 
end-systole,
 
the
 
ESPVR
 
and
 
the
 
EDPVR
 
(with
 
PVA,
 
or
 
empty)
 
|

|
 
CE
 
|
 
—
 
|
 
cardiac
 
efficiency:
 
SW
 
/
 
PVA
 
(with
 
PVA,
 
or
 
empty)
 
|

|
 
Tau
 
|
 
ms
 
|
 
time
 
constant
 
of
 
isovolumic
 
relaxation
 
by
 
the
 
`--tau`
 
model:
 
0
 
(default)
 
monoexponential
 
decay
 
to
 
zero
 
(Weiss),
 
1
 
decay
 
to
 
an
 
asymptote
 
(Glantz),
 
2
 
logistic
 
decay,
 
3
 
none
 
(the
 
column
 
stays
 
empty)
 
|

|
 
ESPVR
 
|
 
P/V
 
|
 
the
 
single-beat
 
ESPVR
 
slope
 
of
 
the
 
sinusoidal
 
fit
 
(`--es-mode
 
1`)
 
|

|
 
Piso
 
|
 
P
 
|
 
the
 
isovolumic
 
peak
 
pressure
 
of
 
the
 
sinusoidal
 
fit
 
(`--es-mode
 
1`)
 
|

###
 
Glossary
 
of
 
relations.txt

Each
 
relation
 
is
 
a
 
fit
 
over
 
the
 
included
 
loops'
 
points
 
(status
 
0),
 
in
 
the
 
channels'
 
units;
 
"loops"

is
 
the
 
fewest
 
included
 
loops
 
that
 
give
 
it.

|
 
relation
 
|
 
equation
 
|
 
loops
 
|
 
what
 
it
 
is
 
|

|---|---|---|---|

|
 
ESPVR
 
linear
 
|
 
Pes
 
=
 
slope·Ves
 
+
 
intercept
 
|
 
2
 
|
 
end-systolic
 
pressure–volume
 
relation,
 
least
 
squares;
 
slope
 
is
 
Ees
 
(P/V)
 
|

|
 
ESPVR
 
quadratic
 
|
 
Pes
 
=
 
c2·Ves²
 
+
 
c1·Ves
 
+
 
c0
 
|
 
4
 
(3
 
different
 
volumes)
 
|
 
the
 
same
 
points,
 
a
 
parabola
 
(Levenberg–Marquardt)
 
|

|
 
ESPVR
 
perpendicular
 
|
 
Pes
 
=
 
slope·Ves
 
+
 
intercept
 
|
 
2
 
|
 
orthogonal
 
regression
 
(distances
 
perpendicular
 
to
 
the
 
line);
 
its
 
slope
 
depends
 
on
 
the
 
units
 
by
 
its
 
nature
 
|

|
 
ESPVR
 
tangent
 
|
 
Pes
 
=
 
slope·Ves
 
+
 
intercept
 
|
 
2
 
|
 
the
 
one
 
line
 
touching
 
the
 
end-systolic
 
corner
 
of
 
every
 
loop
 
(below:
 
where
 
it
 
means
 
nothing)
 
|

|
 
EDPVR
 
linear
 
|
 
Ped
 
=
 
slope·Ved
 
+
 
intercept
 
|
 
2
 
|
 
end-diastolic
 
pressure–volume
 
relation,
 
least
 
squares
 
|

|
 
EDPVR
 
exponential
 
|
 
Ped
 
=
 
A·exp(k·Ved)
 
|
 
2
 
(3
 
for
 
the
 
PVA)
 
|
 
the
 
same
 
points,
 
an
 
exponential
 
(A
 
in
 
P,
 
k
 
in
 
1/V;
 
Levenberg–Marquardt,
 
below)
 
|

|
 
PRSW
 
|
 
SW
 
=
 
slope·Ved
 
+
 
intercept
 
|
 
2
 
|
 
preload-recruitable
 
stroke
 
work;
 
slope
 
in
 
P
 
|

|
 
dP/dt
 
max-EDV
 
|
 
dP/dt
 
max
 
=
 
slope·Ved
 
+
 
intercept
 
|
 
2
 
|
 
contractility
 
against
 
preload;
 
slope
 
in
 
P/s/V
 
|

|
 
PVA-EDV
 
|
 
PVA
 
=
 
slope·Ved
 
+
 
intercept
 
|
 
3
 
|
 
pressure–volume
 
area
 
against
 
preload
 
|

|
 
PVA-ESP
 
|
 
PVA
 
=
 
slope·Pes
 
+
 
intercept
 
|
 
3
 
|
 
pressure–volume
 
area
 
against
 
end-systolic
 
pressure
 
(the
 
tangent
 
points'
 
pressures
 
when
 
the
 
tangent
 
ESPVR
 
is
 
in
 
use)
 
|

|
 
ESPVR-EDPVR
 
intersection
 
|
 
V,
 
P
 
|
 
2
 
|
 
where
 
the
 
Loop
 
View's
 
ESPVR
 
and
 
EDPVR
 
meet;
 
named
 
"the
 
PVA's
 
corner"
 
only
 
where
 
a
 
loop's
 
PVA
 
was
 
computed
 
through
 
it
 
(with
 
the
 
exponential
 
EDPVR:
 
three
 
loops
 
and
 
k
 
≠
 
0)
 
|

|
 
V0
 
|
 
V0
 
=
 
−intercept
 
/
 
slope
 
|
 
2
 
|
 
the
 
volume
 
at
 
which
 
the
 
linear
 
ESPVR
 
reaches
 
zero
 
pressure
 
|

A
 
fitted
 
quantity
 
that
 
does
 
not
 
spread
 
(every
 
loop's
 
Ped,
 
or
 
dP/dt
 
max,
 
the
 
same)
 
gives
 
its

relation
 
as
 
that
 
level,
 
slope
 
0
 
(k
 
=
 
0,
 
c1
 
=
 
c2
 
=
 
0),
 
with
 
`r2=not
 
computable`;
 
points
 
whose

volumes
 
(the
 
x
 
of
 
the
 
relation)
 
do
 
not
 
spread
 
give
 
no
 
line:
 
`not
 
computable`.
 
An
 
exponential

EDPVR
 
with
 
k
 
=
 
0
 
gives
 
the
 
PVA
 
no
 
area,
 
so
 
PVA,
 
PE
 
and
 
CE
 
stay
 
empty
 
and
 
the
 
intersection
 
is
 
not

named
 
its
 
corner.

Where
 
the
 
inputs
 
cannot
 
determine
 
them,
 
the
 
tangent
 
ESPVR
 
and
 
the
 
exponential
 
EDPVR
 
keep
 
their

methods
 
and
 
settings,
 
and
 
what
 
they
 
give
 
then
 
means
 
little:

-
 
The
 
tangent
 
ESPVR
 
needs
 
end-systolic
 
corners
 
spread
 
in
 
volume,
 
as
 
a
 
preload
 
change
 
spreads
 
them.
  
Corners
 
with
 
no
 
spread
 
in
 
volume
 
at
 
all
 
(identical
 
loops,
 
or
 
loops
 
that
 
differ
 
only
 
in
 
pressure)
  
give
 
`not
 
computable`.
 
On
 
a
 
recording
 
without
 
a
 
preload
 
change,
 
whose
 
corners
 
spread
 
only
 
by
  
noise,
 
the
 
line
 
follows
 
one
 
loop's
 
near-vertical
 
relaxation
 
limb:
 
slope
 
481
 
mmHg/µL,
 
intercept
  
−53454
 
mmHg,
 
r²
 
0.9999998
 
on
 
one
 
such
 
recording,
 
where
 
the
 
linear
 
ESPVR's
 
slope
 
is
 
1.053
 
and
 
the
  
model's
 
Ees
 
1.1
 
(slopes
 
of
 
154
 
to
 
1424
 
mmHg/µL
 
on
 
eight
 
more).
 
Read
 
it
 
over
 
a
 
preload
 
change
 
only.

-
 
The
 
exponential
 
EDPVR's
 
solver
 
stops
 
at
 
its
 
evaluation
 
limit
 
on
 
noisy
 
steady-state
 
recordings,
  
whose
 
end-diastolic
 
points
 
lie
 
together
 
(3
 
of
 
7
 
such
 
recordings),
 
though
 
a
 
least-squares
 
optimum
  
exists:
 
it
 
is
 
then
 
`not
 
computable`,
 
and
 
with
 
it
 
the
 
intersection,
 
PVA,
 
PE,
 
CE,
 
PVA-EDV
 
and
  
PVA-ESP.

##
 
Pictures
 
of
 
the
 
module's
 
windows:
 
`vireonix
 
render`

`vireonix
 
render
 
RECORDING
 
[--out
 
DIR]
 
[--what
 
NAMES]
 
[--format
 
png|svg]
 
[--size
 
WxH]
 
[--dpi
 
96|144]`

analyses
 
the
 
recording
 
as
 
`vireonix
 
analyze`
 
does
 
(same
 
reader,
 
options,
 
error
 
lines
 
and
 
exit

codes),
 
opens
 
the
 
module's
 
document
 
on
 
it
 
and
 
shows
 
each
 
named
 
window
 
in
 
a
 
headless
 
host
 
frame

of
 
WxH
 
pixels
 
(default
 
1200x600,
 
sides
 
100
 
to
 
4096)
 
at
 
the
 
given
 
DPI
 
(default
 
96),
 
pumps
 
until

idle
 
and
 
writes
 
`DIR/NAME.png`
 
(the
 
frame's
 
pixels)
 
or
 
`DIR/NAME.svg`
 
(the
 
frame's
 
display
 
list:

the
 
same
 
drawing,
 
each
 
call
 
where
 
the
 
PNG
 
has
 
it,
 
child
 
windows
 
at
 
their
 
offsets
 
and
 
cut
 
by
 
their

clips,
 
over
 
the
 
frame's
 
white
 
ground
 
as
 
the
 
PNG
 
is,
 
its
 
size
 
in
 
pixels).
 
A
 
text
 
is
 
drawn
 
whole
 
or
 
not
 
at
 
all:
 
at
 
small
 
sizes
 
an
 
equation
 
over
 
a

plot
 
is
 
set
 
smaller
 
(to
 
6
 
points)
 
or
 
on
 
two
 
lines,
 
and
 
one
 
that
 
fits
 
in
 
neither
 
way
 
is
 
replaced
 
by

its
 
relation's
 
name
 
and
 
a
 
note,
 
`NAME:
 
equation
 
left
 
out`,
 
or
 
`NAME:
 
left
 
out`
 
where
 
that
 
is
 
too

wide
 
(on
 
two
 
lines
 
where
 
one
 
is
 
too
 
wide).
 
The
 
Loop
 
View's
 
two
 
equations
 
are
 
set
 
together,
 
one

under
 
the
 
other:
 
each
 
gets
 
at
 
least
 
its
 
equation
 
on
 
one
 
line
 
or
 
its
 
note
 
before
 
either
 
takes
 
a

second
 
line,
 
and
 
where
 
the
 
plot's
 
height
 
holds
 
not
 
both,
 
one
 
note
 
names
 
both
 
(`ESPVR,
 
EDPVR:

equations
 
left
 
out`).
 
The
 
equations'
 
white
 
boxes
 
together
 
cover
 
at
 
most
 
a
 
third
 
of
 
the
 
plot:

beyond
 
it
 
an
 
equation
 
is
 
set
 
smaller,
 
then
 
replaced
 
by
 
its
 
note
 
(every
 
equation
 
smaller
 
before
 
any

is
 
left
 
out),
 
so
 
that
 
the
 
loops
 
stay
 
in
 
sight;
 
a
 
note
 
counts
 
as
 
an
 
equation
 
does.
 
A
 
note
 
carries

no
 
value
 
and
 
stands
 
where
 
it
 
hides
 
the
 
fewest
 
data:
 
its
 
own
 
place
 
or
 
a
 
corner
 
of
 
the
 
plot,
 
and
 
a

last
 
note
 
for
 
all
 
that
 
covers
 
more
 
than
 
the
 
share
 
only
 
where
 
it
 
hides
 
none.
 
The
 
Loop
 
View
 
says

it
 
in
 
its
 
control
 
row
 
instead,
 
`Equations
 
left
 
out`
 
(or
 
`Equation
 
left
 
out`)
 
at
 
the
 
left
 
of
 
the

first
 
line
 
with
 
room
 
(on
 
two
 
lines
 
where
 
one
 
is
 
too
 
wide),
 
and
 
draws
 
no
 
note
 
over
 
the
 
loops;
 
where

no
 
line
 
has
 
room,
 
the
 
plot's
 
notes
 
stand
 
as
 
above.
 
The
 
Loop
 
View's
 
control
 
row
 
keeps

every
 
control
 
in
 
a
 
narrow
 
view:
 
its
 
groups
 
wrap
 
onto
 
more
 
lines,
 
a
 
group
 
wider
 
than
 
the
 
view
 
shows

its
 
lists'
 
short
 
items
 
(`Linear`,
 
`Quadratic`,
 
`Perpendicular`,
 
`Tangent`;
 
`Beat
 
points`,

`Tangent
 
points`),
 
one
 
still
 
wider
 
puts
 
its
 
list
 
on
 
a
 
line
 
of
 
its
 
own,
 
and
 
the
 
row's
 
font
 
is
 
made

smaller
 
(to
 
6
 
points)
 
where
 
a
 
list
 
is
 
still
 
wider
 
than
 
the
 
view
 
or
 
the
 
lines
 
would
 
reach
 
the
 
Help

button;
 
the
 
loop
 
list
 
and
 
the
 
graph
 
move
 
below
 
the
 
row.
 
A
 
list
 
whose
 
items
 
are
 
wider
 
than
 
the
 
row

even
 
then
 
(at
 
144
 
DPI
 
and
 
about
 
100
 
to
 
120
 
pixels)
 
shows
 
where
 
its
 
chosen
 
item
 
fits,
 
its
 
field
 
as

wide
 
as
 
the
 
row
 
and
 
its
 
drop-down
 
as
 
wide
 
as
 
its
 
longest
 
item;
 
only
 
a
 
list
 
whose
 
chosen
 
item
 
does

not
 
fit
 
(`Perpendicular`,
 
`Tangent
 
points`
 
at
 
the
 
narrowest)
 
is
 
left
 
out,
 
every
 
group
 
alike.
 
In
 
a

view
 
too
 
low
 
for
 
the
 
row's
 
lines
 
the
 
lines
 
below
 
are
 
left
 
out.
 
The
 
Loop
 
View's
 
graph
 
keeps
 
at

least
 
half
 
the
 
view's
 
width
 
(and
 
room
 
for
 
a
 
plot
 
40
 
pixels
 
wide
 
at
 
96
 
DPI
 
beside
 
the
 
Help
 
button):

the
 
loop
 
list
 
takes
 
the
 
width
 
its
 
widest
 
loop
 
number
 
needs,
 
and
 
where
 
the
 
view
 
has
 
no
 
room
 
for
 
that

it
 
is
 
left
 
out,
 
the
 
row
 
saying
 
`Loop
 
list
 
left
 
out`
 
(or
 
`List
 
left
 
out`)
 
on
 
another
 
line
 
with
 
room,

and
 
the
 
graph
 
then
 
ends
 
left
 
of
 
the
 
size
 
grip.
 
A
 
relation
 
its
 
loops
 
do
 
not
 
give
 
(fewer
 
included
 
loops
 
than

the
 
glossary
 
of
 
relations.txt
 
names,
 
e.g.
 
one
 
loop)
 
is
 
drawn
 
without
 
line
 
and
 
equation;
 
the
 
dP/dt
 
max,
 
PRSW
 
and
 
saline
 
plots
 
show
 
their
 
loops
 
once
 
there
 
are
 
two
 
loop
 
records
 
(with
 
one,
 
the
 
plot
 
keeps
 
its
 
axes'
 
home
 
range
 
and
 
shows
 
no
 
point).
 
A
 
control,

an
 
axis
 
title
 
or
 
number
 
the
 
window's
 
edge
 
would
 
cut
 
is
 
left
 
out.
 
Equations
 
stand
 
on
 
a
 
white
 
box
 
over

the
 
loops,
 
points
 
and
 
lines,
 
in
 
the
 
PNG
 
and
 
the
 
SVG
 
alike.
 
A
 
table
 
cell
 
too
 
narrow
 
for
 
its
 
number

shows
 
a
 
fill
 
of
 
`#`
 
(as
 
a
 
spreadsheet
 
does),
 
never
 
a
 
part
 
of
 
the
 
number;
 
a
 
table's
 
heading
 
(a

column's
 
title,
 
the
 
cuvette
 
table's
 
headings)
 
is
 
drawn
 
whole
 
or
 
not
 
at
 
all:
 
each
 
column
 
is
 
at

least
 
as
 
wide
 
as
 
its
 
title,
 
and
 
where
 
the
 
part
 
of
 
a
 
column
 
in
 
view
 
(the
 
column
 
the
 
table's
 
edge

cuts)
 
is
 
narrower,
 
its
 
title
 
is
 
left
 
out
 
and
 
the
 
table
 
scrolls
 
sideways
 
to
 
show
 
it;
 
another

longer
 
text
 
ends
 
in
 
"…",
 
never
 
within
 
or
 
right
 
after
 
a
 
word
 
holding
 
a
 
digit.

DIR
 
defaults
 
to
 
`out/render/<recording
 
name>`;
 
every
 
file
 
is
 
written
 
under
 
a
 
temporary
 
name
 
and

put
 
in
 
place
 
only
 
once
 
all
 
are
 
made,
 
as
 
one
 
set.
 
NAMES
 
is
 
a
 
comma-separated
 
list,
 
`all`
 
by
 
default:

-
 
`trace`
 
—
 
the
 
preview
 
window
 
over
 
the
 
first
 
record,
 
whole
 
at
 
the
 
smallest
 
ratio
 
of
 
the
 
zoom
  
menu
 
that
 
fits
 
it:
 
the
 
pressure
 
lane
 
with
 
its
 
graticule,
 
trace
 
and
 
the
 
loop
 
marks
 
of
 
the
  
analysis,
 
the
 
volume
 
lane
 
with
 
graticule
 
and
 
trace,
 
each
 
lane's
 
scale
 
in
 
the
 
column
 
at
 
its
 
left
  
(the
 
channel's
 
title
 
and
 
units,
 
and
 
the
 
numbers
 
of
 
the
 
grid
 
rows),
 
the
 
time
 
axis,
 
the
 
scroll
  
bar,
 
the
 
zoom
 
control
 
and
 
the
 
preview
 
control
 
(show
 
the
 
source,
 
start
 
and
 
pause
 
sampling);

-
 
`preview`
 
—
 
the
 
same
 
window
 
after
 
its
 
start
 
button:
 
the
 
host's
 
simulated
 
sampler
 
plays
 
the
  
recording
 
into
 
the
 
window's
 
scratch
 
recording
 
and
 
stops
 
after
 
the
 
samples
 
of
 
its
 
first
 
5
 
s
 
(the
  
sample
 
at
 
0
 
at
 
least,
 
at
 
an
 
interval
 
of
 
100
 
s
 
or
 
1000
 
s
 
too,
 
each
 
sample
 
a
 
square
 
of
 
a
 
few
  
pixels
 
where
 
samples
 
lie
 
that
 
far
 
apart,
 
whole
 
also
 
at
 
the
 
record's
 
first
 
column,
 
where
 
it
  
stands
 
from
 
that
 
column
 
on);
 
at
 
every
 
size
 
`render`
 
accepts
 
the
 
lanes
 
keep
 
room
 
for
 
a
 
few
 
such
  
squares:
 
in
 
a
 
window
 
too
 
narrow
 
for
 
the
 
start
 
buttons'
 
column
 
beside
 
them,
 
the
 
column
 
keeps
 
the
  
scale
 
labels
 
only
 
and
 
the
 
buttons
 
stand
 
in
 
the
 
scroll
 
bar's
 
row,
 
the
 
bar
 
right
 
of
 
them
 
(left
  
out
 
where
 
too
 
short
 
for
 
its
 
arrows);
 
while
 
sampling
 
the
 
window
  
shows
 
the
 
latest
 
samples
 
at
 
the
 
smallest
 
ratio
 
that
 
fits
 
ten
 
seconds
 
(or
 
the
 
first
 
record,
  
when
 
shorter),
 
so
 
the
 
sampled
 
seconds
 
are
 
seen,
 
with
 
their
 
times,
 
however
 
long
 
the
 
recording;
  
where
 
ten
 
seconds
 
are
 
so
 
few
 
samples
 
(at
 
intervals
 
of
 
a
 
fifth
 
of
 
a
 
second
 
or
 
more,
 
by
 
the
  
width)
 
that
 
even
 
the
 
finest
 
ratio
 
of
 
the
 
zoom
 
menu
 
leaves
 
them
 
a
 
sliver,
 
they
 
(two
 
samples
 
at
 
least)
 
are
 
spread
  
across
 
the
 
lane
 
at
 
the
 
ratio
 
that
 
fits
 
them,
 
which
 
the
 
zoom
 
control
 
reads
 
(x109:
 
a
 
sample
  
takes
 
109
 
pixels),
 
each
 
sample
 
under
 
its
 
time
 
on
 
the
 
time
 
axis;

-
 
`sampling`
 
—
 
the
 
sampling
 
control
 
pane
 
("Stop",
 
pressed)
 
while
 
the
 
host
 
samples;

-
 
`prsw`,
 
`dpdt`,
 
`pva-edv`,
 
`pva-esp`
 
—
 
the
 
relation
 
plots
 
of
 
the
 
analysed
 
loops
 
(stroke
 
work,
  
dP/dt
 
max
 
and
 
PVA
 
against
 
end-diastolic
 
volume,
 
PVA
 
against
 
end-systolic
 
pressure):
 
one
 
point
  
per
 
included
 
loop,
 
the
 
least-squares
 
line
 
labelled
 
with
 
its
 
regression,
 
the
 
status
 
line
 
and
 
the
  
Help
 
button
 
(a
 
level,
 
every
 
plotted
 
value
 
the
 
same,
 
is
 
drawn
 
as
 
the
 
line
 
relations.txt
 
gives,
  
slope
 
0,
 
labelled
 
"r²
 
not
 
computable");
 
a
 
loop
 
whose
 
plotted
 
value
 
is
 
empty
 
(dP/dt
 
max
 
or
  
stroke
 
work
 
not
 
computed)
 
is
 
marked
 
by
 
a
 
short
 
dash
 
of
 
the
 
series
 
colour
 
on
 
the
 
plot's
 
top
 
edge
  
at
 
its
 
end-diastolic
 
volume,
 
so
 
many
 
such
 
loops
 
read
 
as
 
a
 
line
 
along
 
the
 
top;

-
 
`loop`
 
—
 
the
 
Loop
 
View:
 
the
 
loops,
 
their
 
end-diastolic
 
and
 
end-systolic
 
points,
 
the
 
ESPVR
 
and
  
EDPVR
 
of
 
the
 
analysis
 
settings
 
with
 
their
 
equations
 
("r²
 
not
 
computable"
 
for
 
a
 
level),
 
the
  
loop
 
list
 
and
 
the
 
control
 
row;

-
 
`saline`
 
—
 
the
 
saline
 
calibration
 
view:
 
Ves
 
against
 
Ved
 
of
 
the
 
loops
 
without
 
parallel
 
volume,
  
the
 
fitted
 
and
 
the
 
identity
 
line,
 
the
 
analysed
 
Vp
 
and
 
the
 
controls
 
that
 
apply
 
it;
 
the
 
analysed
  
Vp
 
and
 
its
 
Apply
 
button
 
are
 
one
 
row,
 
shown
 
whole
 
or
 
not
 
at
 
all:
 
in
 
a
 
view
 
too
 
narrow
 
for
 
both,
  
or
 
too
 
low
 
to
 
keep
 
the
 
graph
 
twice
 
that
 
band's
 
height,
 
the
  
line
 
and
 
Apply
 
are
 
left
 
out
 
and
 
the
 
graph
 
takes
 
their
 
room
 
(and,
 
lower
 
still,
 
the
 
margin
 
above
  
the
 
bottom
 
controls
 
too);

-
 
`table`
 
—
 
the
 
Hemodynamics
 
Table
 
of
 
the
 
analysed
 
loops:
 
one
 
row
 
per
 
loop,
 
the
 
parameters
 
model
 
12
  
chooses,
 
and
 
the
 
summary
 
(average,
 
minimum,
 
maximum,
 
count)
 
under
 
it;
 
the
 
summary
 
gives
 
way
 
to
  
the
 
loop
 
rows'
 
vertical
 
scroll
 
bar,
 
kept
 
at
 
least
 
as
 
long
 
as
 
it
 
is
 
thick
 
(its
 
arrows
 
halved),
 
so
  
the
 
rows
 
not
 
in
 
view
 
stay
 
reachable
 
at
 
every
 
size
 
the
 
table
 
has
 
room
 
for
 
its
 
titles,
 
a
 
row
 
and
  
the
 
bar;
 
the
 
button
 
in
 
the
 
corner
 
under
 
the
 
bar
 
is
 
the
 
show-latest-row
 
toggle;

-
 
`settings`
 
—
 
the
 
analysis
 
settings
 
dialog
 
("Cardyx
 
Settings
 
")
 
with
 
its
 
preview
 
of
 
the
 
loops
 
it
  
detects
 
from
 
the
 
pressure
 
signal
 
(end-diastolic
 
and
 
loop-maximum
 
marks
 
on
 
the
 
pressure
 
trace);

-
 
`settings-ecg`
 
—
 
the
 
same
 
dialog
 
detecting
 
from
 
QRS
 
events:
 
the
 
job
 
adds
 
a
 
host
 
channel
 
of
 
R
  
peaks
 
(the
 
host's
 
peak
 
detector
 
over
 
0.5
 
mV
 
on
 
the
 
channel
 
`--ecg
 
N`
 
names,
 
as
 
`analyze`
 
takes
  
it,
 
or
 
without
 
`--ecg`
 
on
 
the
 
first
 
channel
 
titled
 
"ECG…")
 
and
 
the
 
dialog
 
takes
 
it
 
from
 
its
 
QRS
  
list;

-
 
`channel-calc`
 
—
 
the
 
channel-calculation
 
dialog
 
of
 
a
 
new
 
parameter
 
channel.

-
 
`cuvette`
 
—
 
the
 
cuvette
 
calibration
 
view:
 
known
 
volumes
 
10
 
to
 
40
 
in
 
the
 
well
 
table,
 
each
 
with
 
two
  
readings
 
taken
 
from
 
one-second
 
selections
 
of
 
the
 
volume
 
channel
 
(ordered
 
by
 
their
 
mean),
 
the
  
graph
 
of
 
known
 
volume
 
against
 
reading
 
with
 
the
 
fitted
 
line,
 
the
 
calculated
 
calibration
 
and
 
the
  
applied
 
line's
 
controls,
 
the
 
table
 
scrolled
 
to
 
its
 
first
 
row;
 
in
 
a
 
small
 
view
 
the
 
table
 
takes
  
the
 
room
 
of
 
what
 
is
 
left
 
out
 
below
 
it
 
(the
 
Set
 
From
 
Selection
 
row
 
where
 
it
 
does
 
not
 
fit
 
the
  
table's
 
width,
 
the
 
calculated
 
calibration's
 
box
 
where
 
its
 
title
 
or
 
its
 
equation
 
does
 
not,
 
Apply
  
then
 
standing
 
alone
 
under
 
the
 
table),
 
and
 
in
 
a
 
low
 
one,
 
where
 
the
 
table
 
would
 
show
 
no
 
row,
 
the
  
parts
 
below
 
it
 
give
 
way
 
in
 
that
 
order
 
too:
 
the
 
Set
 
From
 
Selection
 
row,
 
the
 
box,
 
Apply's
 
strip;

-
 
`copy-choice`
 
—
 
the
 
cuvette
 
view's
 
"Copy
 
Cuvette
 
Calibration
 
View"
 
dialog
 
(graph
 
or
 
table),
  
centred
 
in
 
the
 
frame.

A
 
dialog's
 
picture
 
is
 
the
 
dialog's
 
own
 
window
 
in
 
its
 
own
 
size
 
(`--size`
 
does
 
not
 
apply).

An
 
unknown
 
name
 
is
 
a
 
usage
 
error
 
(exit
 
2,
 
one
 
line
 
naming
 
`--what`);
 
a
 
missing
 
recording
 
exits
 
1

with
 
one
 
line
 
on
 
stderr;
 
nothing
 
is
 
written
 
then.
 
Without
 
`--what`
 
(or
 
with
 
`all`
 
among
 
NAMES)

every
 
window
 
the
 
recording
 
allows
 
is
 
drawn:
 
one
 
it
 
does
 
not
 
allow
 
(`settings-ecg`
 
on
 
a
 
recording

without
 
a
 
channel
 
titled
 
"ECG…"
 
when
 
`--ecg`
 
names
 
none)
 
is
 
left
 
out,
 
with
 
one
 
line
 
on
 
stderr

naming
 
it
 
and
 
why
 
("vireonix
 
render:
 
left
 
out
 
settings-ecg:
 
settings-ecg
 
needs
 
a
 
channel
 
titled

ECG
 
in
 
the
 
recording,
 
or
 
--ecg
 
naming
 
one"),
 
and
 
the
 
others
 
are
 
written
 
(exit
 
0);
 
the
 
run
 
fails

(exit
 
1,
 
nothing
 
written)
 
only
 
when
 
it
 
can
 
draw
 
none
 
of
 
them.
 
A
 
window
 
named
 
in
 
`--what`
 
itself,

alone
 
or
 
beside
 
`all`
 
(`--what
 
all,settings-ecg`),
 
is
 
wanted:
 
one
 
the
 
recording
 
does
 
not
 
allow

fails
 
the
 
run
 
before
 
any
 
picture
 
is
 
drawn
 
(exit
 
1,
 
that
 
reason,
 
nothing
 
written).
 
A
 
recording
 
without
 
loops
 
is
 
drawn
 
all
 
the
 
same

(exit
 
0),
 
and
 
a
 
line
 
on
 
stderr
 
says
 
so
 
with
 
the
 
reason
 
`analyze`
 
gives.
 
While
 
it
 
draws,
 
a
 
line
 
on

stderr
 
names
 
the
 
window
 
being
 
drawn
 
(when
 
stderr
 
is
 
a
 
terminal);
 
`--timings`
 
adds
 
the
 
stages'

seconds.

##
 
Macros:
 
`vireonix
 
run`,
 
`help`,
 
`commands`

`vireonix
 
run
 
MACRO
 
RECORDING
 
[--out
 
DIR]
 
[--record
 
FILE]
 
[--select
 
R:T-R:T]
 
[--settings
 
FILE]

[--save-settings
 
FILE]
 
[--pressure
 
N]
 
[--volume
 
N]
 
[--ecg
 
N]
 
[--edp
 
pressure|ecg]`
 
reads
 
the

recording
 
as
 
`analyze`
 
does,
 
opens
 
the
 
module's
 
document
 
on
 
it
 
through
 
the
 
loaded
 
module
 
and
 
sets

it
 
up
 
as
 
`analyze`
 
does
 
(the
 
same
 
channel
 
options,
 
loops
 
from
 
pressure
 
peaks,
 
the
 
whole
 
channel),

then
 
runs
 
the
 
macro's
 
statements
 
in
 
order:
 
each
 
call
 
becomes
 
the
 
command's
 
message,
 
delivered
 
to

the
 
document.
 
`--select
 
R:T-R:T`
 
(record
 
from
 
1,
 
seconds
 
from
 
the
 
record's
 
start)
 
makes
 
that
 
span

the
 
recording's
 
selection
 
and
 
the
 
analysis
 
region;
 
`--settings
 
FILE`
 
takes
 
the
 
document's
 
settings

from
 
a
 
document
 
file
 
(`vireonix
 
document
 
…
 
--save
 
FILE`)
 
instead
 
of
 
that
 
set-up,
 
the
 
channel

options
 
given
 
still
 
applied,
 
and
 
binds
 
the
 
file's
 
channel
 
conversions
 
(its
 
calibrations)
 
to
 
the

recording's
 
channels
 
before
 
the
 
document
 
opens,
 
as
 
`vireonix
 
document
 
FILE`
 
opens
 
them
 
(checked

against
 
the
 
recording's
 
channels
 
and
 
records:
 
one
 
it
 
lacks
 
is
 
an
 
error;
 
an
 
applied
 
calibration
 
its

model
 
refuses
 
over
 
this
 
recording,
 
such
 
as
 
a
 
parallel
 
volume
 
beyond
 
its
 
volumes,
 
and
 
a
 
value
 
of

the
 
set-up,
 
loop-view
 
or
 
Tau
 
model
 
that
 
its
 
rule
 
refuses,
 
such
 
as
 
a
 
source
 
channel
 
the
 
recording

lacks
 
or
 
a
 
method
 
outside
 
its
 
list,
 
is
 
refused
 
with
 
the
 
model's
 
reason,
 
in
 
`document
 
--set`'s

words,
 
exit
 
2,
 
nothing
 
written);
 
what
 
`--save-settings`

writes
 
then
 
reopens
 
to
 
the
 
same
 
analysis.
 
At
 
the
 
end,
 
when
 
the
 
document
 
holds
 
an
 
analysis,
 
`DIR/loops.tsv`
 
and

`DIR/relations.txt`
 
are
 
written
 
as
 
`analyze`
 
writes
 
them
 
(DIR
 
defaults
 
to
 
`out/<recording
 
name>`);

`--record
 
FILE`
 
writes
 
the
 
macro
 
text
 
of
 
every
 
command
 
that
 
ran
 
(the
 
host's
 
macro
 
recording),

which
 
replays
 
to
 
the
 
same
 
calls;
 
`--save-settings
 
FILE`
 
writes
 
the
 
document
 
file
 
of
 
the
 
recording

with
 
the
 
document's
 
settings.
 
All
 
of
 
them
 
are
 
written
 
under
 
temporary
 
names
 
and
 
put
 
in
 
place

once
 
all
 
are
 
made,
 
as
 
one
 
set
 
across
 
their
 
folders.
 
So
 
`Doc.AnalyzeCardyxNow()`
 
alone
 
gives
 
the
 
`loops.tsv`
 
of

`vireonix
 
analyze`
 
with
 
the
 
same
 
channels.

An
 
unknown
 
command,
 
a
 
wrong
 
argument
 
count,
 
an
 
argument
 
that
 
does
 
not
 
convert
 
or
 
is
 
out
 
of
 
range,

an
 
unknown
 
view
 
type
 
name,
 
a
 
syntax
 
error
 
(line
 
and
 
column),
 
a
 
command
 
that
 
opens
 
a
 
dialog
 
or
 
one

the
 
document
 
refuses
 
with
 
an
 
error
 
box
 
(a
 
saline
 
calibration
 
without
 
a
 
volume
 
channel
 
in
 
litres),

or
 
one
 
that
 
cannot
 
act
 
on
 
the
 
document
 
as
 
set
 
up
 
(a
 
value
 
taken
 
from
 
the
 
selection
 
without
 
a

selection
 
in
 
one
 
record
 
that
 
includes
 
the
 
command's
 
channel,
 
or
 
the
 
selection
 
put
 
into
 
the

Cuvette
 
Calibration
 
view's
 
table
 
while
 
no
 
such
 
view
 
is
 
open:
 
`NAME
 
cannot
 
act:
 
…`)

stops
 
the
 
run:
 
one
 
line
 
`vireonix
 
run:
 
MACRO:LINE:
 
…`
 
on
 
stderr,
 
exit
 
code
 
1,
 
nothing
 
written

(exit
 
code
 
2
 
when
 
an
 
argument
 
is
 
refused:
 
its
 
count,
 
its
 
type,
 
or
 
a
 
value
 
the
 
page,
 
dialog
 
or
 
view

that
 
sets
 
the
 
same
 
value
 
would
 
refuse:
 
a
 
calibration's
 
value
 
(the
 
saline
 
Vp,
 
the
 
cuvette
 
slope
 
and

intercept,
 
made
 
unprefixed)
 
that
 
its
 
setting's
 
rule
 
refuses,
 
in
 
`document
 
--set`'s
 
words,
 
naming

the
 
value
 
as
 
the
 
macro
 
writes
 
it
 
(`1e21`,
 
`+5`,
 
`-0`)
 
and
 
the
 
setting's
 
value
 
it
 
makes
 
where

that
 
is
 
another
 
number
 
(`NAME:
 
model
 
6
 
refuses
 
'1e21'
 
for
 
setting
 
18
 
(…)`,
 
`NAME:
 
model
 
5
 
refuses
 
'1e-300'
 
(stored
 
as
 
1e-306)
 
for
 
setting
 
15

(…)`),
 
a
 
loop
 
index
 
beyond
 
the

document's
 
loops
 
in
 
the
 
words
 
of
 
the
 
selected
 
loop's
 
rule,
 
as
 
`--set
 
1.58=N`
 
gives
 
them

(`SelectACardyx:
 
model
 
1
 
refuses
 
'500'
 
for
 
setting
 
58
 
(the
 
document
 
has
 
188
 
loops:
 
0
 
to
 
187,
 
or
 
-1

for
 
none)`),
 
a
 
word
 
not
 
in
 
the
 
command's
 
list,
 
a
 
table
 
row
 
beyond
 
the
 
document's
 
loops,
 
a
 
calibration
 
point
 
other
 
than
 
0
 
or
 
1
 
(every
 
`...ValueFromSel`
 
command),
 
a
 
position
 
in

the
 
list
 
of
 
parallel
 
conductances
 
that
 
the
 
list
 
does
 
not
 
hold
 
(`RemoveParallelConductanceFromList:

position
 
3
 
is
 
refused:
 
it
 
accepts
 
a
 
position
 
in
 
the
 
list,
 
from
 
1
 
to
 
2
 
(2
 
parallel
 
conductances)`,

or
 
`…
 
it
 
accepts
 
no
 
position:
 
the
 
list
 
of
 
parallel
 
conductances
 
is
 
empty`);
 
the
 
line
 
names
 
the
 
argument
 
and
 
what
 
it
 
accepts;
 
`document
 
--message`
 
checks
 
the
 
same;

and
 
a
 
carriage
 
return
 
that
 
ends
 
no
 
line:
 
a
 
macro's
 
lines
 
end
 
with
 
LF
 
or
 
CR
 
LF,
 
and
 
one
 
anywhere

else
 
refuses
 
the
 
macro
 
before
 
any
 
statement
 
runs,
 
`MACRO:LINE:COLUMN:
 
a
 
carriage
 
return
 
that
 
ends

no
 
line
 
…`,
 
as
 
does
 
any
 
other
 
character
 
some
 
reader
 
ends
 
a
 
line
 
at:
 
a
 
vertical
 
tab,
 
a
 
form
 
feed,

U+0085,
 
U+2028
 
or
 
U+2029,
 
`…
 
a
 
line
 
separator
 
(U+2028)
 
that
 
ends
 
no
 
line
 
…`);

any
 
other
 
message
 
box
 
is
 
answered
 
OK
 
and
 
echoed
 
on
 
stderr;
 
a
 
command
 
that
 
applies
 
a
 
calibration

whose
 
earlier
 
step
 
of
 
the
 
guided
 
workflow
 
is
 
not
 
complete
 
is
 
refused
 
before
 
it
 
is
 
sent,
 
in
 
the

words
 
`document
 
--set`
 
gives
 
its
 
flag
 
(`MACRO:LINE:
 
NAME:
 
model
 
6
 
refuses
 
'true'
 
for
 
setting
 
19

(Complete
 
the
 
cuvette
 
calibration
 
step
 
before
 
applying
 
saline
 
calibration.)`),
 
exit
 
2;
 
a

calibration
 
that
 
the
 
document
 
switched
 
off
 
again
 
after
 
the
 
command
 
applied
 
it
 
(the
 
saline

calibration
 
on
 
a
 
volume
 
channel
 
not
 
in
 
litres)
 
is
 
said
 
so
 
on
 
stderr

(`NAME:
 
the
 
saline
 
calibration
 
(model
 
6)
 
is
 
switched
 
off
 
by
 
its
 
apply
 
check`),
 
and
 
the
 
run
 
goes

on;
 
with
 
no
 
loop
 
at
 
the
 
end,
 
a
 
line
 
on
 
stderr

says
 
why.
 
`vireonix
 
help
 
COMMAND`
 
prints
 
a
 
macro
 
command's
 
help
 
block
 
(without
 
COMMAND:
 
the

sub-commands,
 
then
 
every
 
macro
 
command's
 
block);
 
`vireonix
 
commands`
 
prints
 
one
 
tab-separated
 
line

per
 
command:

name,
 
description
 
and
 
its
 
call
 
with
 
default
 
values
 
(each
 
argument
 
a
 
value
 
its
 
check
 
accepts,

such
 
as
 
a
 
cuvette
 
slope
 
of
 
1
 
or
 
the
 
first
 
word
 
of
 
a
 
list:
 
a
 
call
 
`run`
 
takes
 
in
 
a
 
document
 
whose

guided
 
workflow
 
is
 
off,
 
setting
 
1.34
 
false;
 
with
 
it
 
on,
 
a
 
new
 
document's
 
default,
 
the
 
calls
 
that

apply
 
a
 
calibration
 
are
 
refused
 
until
 
its
 
earlier
 
step
 
is
 
done,
 
as
 
`vireonix
 
commands
 
--help`

says).
 
Each
 
takes
 
`--help`.

The
 
macro
 
language
 
(UTF-8,
 
one
 
statement
 
per
 
line;
 
`examples/analyze_and_select.macro`):

```

'
 
a
 
comment
 
(also
 
after
 
a
 
statement)

Doc.ApplyCardyxCuvetteCalibration(2.5,
 
-10)
     
'
 
a
 
call:
 
arguments
 
by
 
position

slope
 
=
 
0.5
                                      
'
 
a
 
variable

points
 
=
 
Array(1,
 
2,
 
3)
                          
'
 
an
 
array,
 
used
 
as
 
`points`

Doc.SetESPVRegressionType("Linear")
              
'
 
strings:
 
\"
 
\\
 
\n
 
\r
 
\t
 
\uXXXX

Doc.ShowESPVRegression(True)
                     
'
 
True
 
/
 
False

Doc.AnalyzeCardyxNow("Loop
 
View")
                
'
 
a
 
command
 
without
 
parameters,
 
sent
 
to
 
a
 
view

```

Commands
 
are
 
found
 
by
 
name
 
without
 
regard
 
to
 
case.
 
An
 
integer
 
within
 
the
 
32-bit
 
signed
 
range
 
is

passed
 
as
 
VT_I4,
 
any
 
other
 
number
 
(and
 
`nan`,
 
`inf`,
 
`-inf`)
 
as
 
VT_R8,
 
a
 
string
 
as
 
VT_BSTR,

True/False
 
as
 
VT_BOOL,
 
an
 
array
 
as
 
VT_ARRAY|VT_VARIANT.
 
Recorded
 
doubles
 
keep
 
six
 
significant

digits,
 
so
 
a
 
replayed
 
value
 
may
 
differ
 
in
 
the
 
seventh.

##
 
Layout

|
 
folder
 
|
 
what
 
it
 
holds
 
|

|---|---|

|
 
`platform/`
 
|
 
stand-in
 
platform
 
(shared
 
libraries):
 
`base`,
 
`com`,
 
`win/kernel`,
 
`win/gdi`,
 
`win/user`,
 
`owl`,
 
`atl`,
 
`images`,
 
`theme`,
 
and
 
the
 
resource
 
compiler
 
`rc`
 
|

|
 
`foundation/`
 
|
 
strings,
 
string
 
and
 
format
 
streams,
 
error
 
exception,
 
binary
 
streams,
 
arrays,
 
bitsets,
 
locale,
 
resource
 
strings,
 
units;
 
`storage/`:
 
the
 
scratch
 
compound
 
file;
 
`ui/`:
 
window
 
utilities
 
and
 
the
 
static
 
text
 
window
 
|

|
 
`hostclient/`
 
|
 
module
 
entry
 
and
 
registration,
 
host
 
services
 
and
 
run-time
 
ids,
 
event
 
tables,
 
messages,
 
document
 
bases,
 
event
 
drawing,
 
event
 
iteration;
 
`ui/`:
 
view
 
classes
 
and
 
view
 
windows,
 
comments
 
and
 
their
 
popup,
 
the
 
resource
 
module
 
|

|
 
`analysis/`
 
|
 
calculation
 
framework
 
and
 
event
 
engine,
 
beat
 
detection,
 
the
 
loop
 
analyzer,
 
loop
 
parameters,
 
PVA,
 
selectors,
 
the
 
results
 
model
 
and
 
relations,
 
the
 
draw
 
classes
 
of
 
its
 
events;
 
`extlib/`:
 
curve
 
fitting
 
|

|
 
`document/`
 
|
 
the
 
document's
 
settings:
 
setting
 
values,
 
the
 
setting
 
model
 
base
 
with
 
its
 
edit
 
protocol
 
and
 
events,
 
the
 
set-up,
 
step,
 
view
 
and
 
calibration
 
models
 
(pressure,
 
conductance,
 
volume,
 
alpha,
 
cuvette,
 
saline,
 
known
 
volume,
 
phase,
 
magnitude,
 
two-channel,
 
rho),
 
the
 
results
 
model's
 
reader
 
over
 
them
 
|

|
 
`commands/`
 
|
 
the
 
thirty
 
scriptable
 
commands:
 
class
 
objects,
 
catalogue,
 
messages
 
from
 
automation
 
arguments,
 
parameter
 
and
 
argument
 
texts,
 
macro
 
text
 
and
 
help
 
|

|
 
`graph/`
 
|
 
the
 
XY
 
graph
 
library
 
(window
 
side):
 
graph
 
messages,
 
graph
 
elements
 
and
 
value
 
transforms,
 
plot
 
data
 
with
 
its
 
hit
 
map,
 
the
 
XY,
 
glyph
 
and
 
function
 
plotters,
 
the
 
graticule
 
over
 
the
 
host's
 
axis
 
objects,
 
tracking
 
markers,
 
cursors
 
and
 
the
 
drawing
 
engine
 
(`Graph2DDrawer`)
 
|

|
 
`tracedraw/`
 
|
 
the
 
trace
 
drawing
 
library
 
(window
 
side):
 
the
 
data
 
pane
 
with
 
its
 
channel
 
lanes
 
and
 
time-axis
 
child,
 
online
 
data,
 
scrolling
 
and
 
zoom
 
|

|
 
`controls/`
 
|
 
UI
 
controls:
 
the
 
dialog
 
base
 
in
 
the
 
user-interface
 
language,
 
PNG
 
and
 
SVG
 
resource
 
images,
 
the
 
bitmap
 
button,
 
balloon
 
help,
 
error
 
providers,
 
the
 
glyph-and-caption
 
button,
 
separators,
 
balloon
 
check
 
boxes,
 
text
 
wrapping,
 
validating
 
edits;
 
themed
 
gadgets
 
(sizable,
 
custom
 
and
 
menu
 
buttons),
 
gadget
 
windows,
 
the
 
accordion,
 
the
 
low-priority
 
timer
 
|

|
 
`tableview/`
 
|
 
the
 
table
 
view
 
framework
 
(window
 
side):
 
the
 
table
 
interfaces
 
and
 
cell
 
model,
 
the
 
grid
 
control
 
with
 
its
 
pane
 
of
 
cells,
 
title
 
bar,
 
row
 
labels,
 
scroll
 
bars
 
and
 
show-latest
 
toggle
 
|

|
 
`views/`
 
|
 
the
 
module's
 
views:
 
the
 
view
 
base
 
of
 
every
 
view
 
window
 
(document,
 
bound
 
setting
 
model,
 
document
 
event
 
33),
 
the
 
graph
 
views
 
and
 
the
 
relation
 
plots
 
|

|
 
`workflow/`
 
|
 
the
 
guided
 
workflow
 
(window
 
side):
 
the
 
step
 
pages'
 
shared
 
window
 
helpers
 
(numbers
 
in
 
edit
 
boxes,
 
warning
 
balloons,
 
the
 
volume
 
calibration's
 
questions);
 
its
 
window-free
 
rules
 
(step
 
tables,
 
tiles,
 
command
 
gating,
 
catheter
 
presets,
 
typed
 
setting
 
edits)
 
are
 
in
 
`document/`
 
|

|
 
`selftest/`
 
|
 
the
 
built-in
 
self-tests:
 
the
 
unit-test
 
objects
 
the
 
host
 
runs
 
(`UnitTestBase`,
 
`ETB`),
 
their
 
configuration,
 
the
 
failure
 
text
 
and
 
check;
 
`calculations/`:
 
the
 
five
 
calculation
 
tests
 
(seven
 
conformance
 
cases
 
each)
 
|

|
 
`resources/`
 
|
 
the
 
module's
 
resource
 
script
 
(string
 
table,
 
dialogs,
 
menus,
 
accelerators,
 
version)
 
and
 
images
 
|

|
 
`module/`
 
|
 
`libcardyx.so`
 
itself:
 
`module_init`
 
(every
 
class
 
object
 
in
 
registration
 
order),
 
the
 
exported
 
`DllRegisterClassObjects`
 
and
 
the
 
load
 
hooks
 
|

|
 
`host/`
 
|
 
the
 
stand-in
 
host
 
library
 
`libKiv.so`
 
(`datadoc/`,
 
`formula/`)
 
and
 
the
 
`vireonix`
 
command
 
|

|
 
`testsuite/`
 
|
 
test
 
support
 
shared
 
by
 
tests
 
and
 
benchmarks:
 
`pvgen`,
 
the
 
synthetic
 
left-ventricle
 
generator
 
with
 
per-beat
 
truth;
 
the
 
fake
 
hosts,
 
sources
 
and
 
data-document
 
face;
 
a
 
host
 
per
 
test
 
(`test_host.h`);
 
`imagecheck`,
 
canvases
 
and
 
golden-picture
 
comparison
 
for
 
drawing
 
tests;
 
`unittesthelperlib/`:
 
the
 
self-tests'
 
support,
 
module
 
code
 
linked
 
into
 
`libcardyx.so`
 
(event
 
comparison,
 
channel
 
references,
 
the
 
random
 
generator,
 
synthetic
 
records
 
from
 
formulas,
 
the
 
event-enumerator
 
data
 
getter)
 
|

|
 
`examples/`
 
|
 
the
 
bundled
 
recordings
 
(pressure–volume,
 
raw
 
signals)
 
with
 
their
 
truths,
 
a
 
macro
 
and
 
the
 
guided
 
run's
 
script
 
|

|
 
`bench/`
 
|
 
benchmarks
 
(not
 
tests)
 
|

|
 
`fuzz/`
 
|
 
libFuzzer
 
harnesses,
 
one
 
per
 
reader
 
of
 
outside
 
bytes
 
(built
 
with
 
`CARDYX_FUZZ`)
 
|

|
 
`cmake/`
 
|
 
build
 
helpers;
 
`layering/`:
 
the
 
layering
 
table
 
and
 
its
 
checks
 
|

Each
 
folder
 
has
 
a
 
README
 
listing
 
its
 
files.
 
Conventions:
 
one
 
library
 
per
 
folder
 
(`cardyx_<folder>`

for
 
the
 
module's,
 
linked
 
into
 
`libcardyx.so`),
 
explicit
 
source
 
lists,
 
one
 
GoogleTest
 
executable
 
per

library
 
in
 
`<folder>/tests/`,
 
includes
 
relative
 
to
 
the
 
repository
 
root,
 
UTF-16
 
(`char16_t`)
 
text.

Layering:
 
platform
 
<-
 
foundation
 
<-
 
hostclient
 
<-
 
analysis
 
<-
 
document
 
(<-
 
commands;
 
graph,

tableview,
 
tracedraw,
 
controls
 
<-
 
views
 
<-
 
workflow).
 
`foundation`,
 
`hostclient`,
 
`extlib`,

`analysis`
 
and
 
`document`
 
include
 
and
 
link
 
only
 
the
 
platform's
 
`base`,
 
`com`
 
and
 
`win/kernel`;

the
 
window
 
side
 
lives
 
in
 
`foundation/ui`,
 
`hostclient/ui`,
 
`document/ui`
 
and
 
`controls`;

`hostclient`
 
never
 
includes
 
`analysis`;
 
nothing
 
of
 
the
 
module
 
includes
 
`host/`;
 
the
 
platform
 
uses

nothing
 
of
 
the
 
module.
 
One
 
table
 
says
 
which
 
folder
 
may

use
 
which
 
(`cmake/layering/layering_rules.cmake`);
 
the
 
configure
 
step,
 
the
 
build
 
and
 
the
 
tests

`layering_check`
 
and
 
`layering_check_rules`
 
fail
 
when
 
it
 
is
 
broken.
 
The
 
`vireonix`
 
command

links
 
no
 
library
 
of
 
the
 
module:
 
it
 
reaches
 
the
 
module
 
only
 
through
 
`libcardyx.so`
 
and
 
the

interfaces
 
of
 
`hostclient/`;
 
the
 
configure
 
step
 
checks
 
everything
 
it
 
links
 
(test

`layering_module_free`).

A
 
new
 
folder
 
joins
 
by
 
adding
 
its
 
line
 
to
 
the
 
top
 
`CMakeLists.txt`,
 
its
 
line
 
to
 
the
 
layering
 
table,

its
 
library
 
to
 
`module/CMakeLists.txt`
 
and
 
its
 
class
 
objects
 
to
 
`module/module_init.cpp`
 
(see
 
the

comments
 
there).

##
 
Building
 
by
 
hand

```

cmake
 
-S
 
.
 
-B
 
build
 
-G
 
Ninja
 
&&
 
cmake
 
--build
 
build
 
&&
 
ctest
 
--test-dir
 
build

```

Any
 
build
 
type
 
builds
 
with
 
GCC
 
or
 
Clang
 
(`-DCMAKE_BUILD_TYPE=Release|Debug|RelWithDebInfo`,
 
the

last
 
the
 
default;
 
`CXX=clang++
 
CC=clang`
 
for
 
Clang).
 
Options:
 
`CARDYX_WERROR`
 
(warnings
 
as
 
errors,

off
 
by
 
default,
 
on
 
in
 
`scripts/test.sh`),
 
`CARDYX_SANITIZE`
 
(AddressSanitizer
 
and

UndefinedBehaviorSanitizer
 
over
 
everything),
 
`CARDYX_TESTS_PER_PROGRAM`
 
(one
 
ctest
 
test
 
per
 
test

program
 
instead
 
of
 
one
 
per
 
case),
 
`CARDYX_LLD`
 
(on
 
by
 
default:
 
links
 
with
 
lld
 
when
 
the
 
compiler
 
can

use
 
it),
 
`CARDYX_FUZZ`
 
(Clang
 
only:
 
instruments
 
everything
 
for
 
libFuzzer
 
and
 
adds
 
`fuzz/`,
 
target

`cardyx_fuzzers`),
 
`CARDYX_TEST_COMPILE_OPTIONS`
 
(options
 
for
 
the
 
test
 
programs'
 
own
 
sources

only,
 
e.g.
 
`-O1`).

Drawing
 
tests
 
write
 
every
 
picture
 
they
 
check
 
into
 
`$CARDYX_UI_OUT`
 
when
 
it
 
is
 
set,
 
leave
 
the

actual
 
and
 
difference
 
pictures
 
of
 
a
 
failed
 
golden
 
comparison
 
in
 
`$CARDYX_TEST_ARTIFACTS`
 
(default

`build/test-artifacts`),
 
and
 
rewrite
 
their
 
goldens
 
with
 
`CARDYX_UPDATE_GOLDENS=1`

(`testsuite/imagecheck/README.md`).

##
 
What
 
the
 
system
 
does
 
not
 
do
 
on
 
Linux

-
 
It
 
does
 
not
 
run
 
inside
 
the
 
original
 
Windows
 
host
 
or
 
on
 
the
 
Windows
 
platform:
 
both
 
are
 
the
  
project's
 
own
 
headless
 
stand-ins,
 
and
 
windows
 
draw
 
into
 
in-memory
 
images
 
(which
 
tests
 
and
 
the
  
command
 
can
 
write
 
as
 
PNG,
 
SVG
 
or
 
PDF),
 
never
 
onto
 
a
 
screen.

-
 
Enhanced
 
metafiles
 
saved
 
under
 
a
 
file
 
name
 
are
 
written
 
as
 
SVG,
 
not
 
in
 
the
 
platform's
 
binary
  
metafile
 
format.

-
 
It
 
never
 
starts
 
the
 
pressure–volume
 
control
 
program:
 
the
 
stand-in
 
shell
 
records
 
the
 
start
 
it
 
is
  
asked
 
for
 
(program,
 
folder,
 
show
 
mode)
 
and
 
the
 
found
 
program
 
is
 
only
 
looked
 
up.

