#!/usr/bin/perl
# wine-run-relay.pl PARENT_PID: copies standard input to standard output byte for byte, a block at
# a time, until the input ends, or, once PARENT_PID is no longer this process's parent, until the
# input holds nothing more at that moment.
#
# wine-run.sh relays a Windows program's output through it: the program is the relay's parent,
# and a Wine process that outlives the program may keep the pipe open without writing, so the end
# of the input alone would come too late. Whatever the program wrote before it ended is in the
# pipe by the time the relay sees its parent gone, so the last read after that check loses nothing.
use strict;
use warnings;
use Errno qw(EAGAIN EINTR EWOULDBLOCK);
use Fcntl qw(F_GETFL F_SETFL O_NONBLOCK);

my $parent = shift;
defined $parent && $parent =~ /^[0-9]+$/ or die "usage: $0 PARENT_PID\n";

my $block_bytes = 1 << 16;   # a pipe's default capacity on Linux
my $pause_seconds = 0.1;     # how often an idle relay looks at its parent

# wait_until FILE_HANDLE, READ_OR_WRITE: blocks until the handle is ready, or the pause has passed.
sub wait_until
{
    my ($handle, $for_write) = @_;
    my $set = '';
    vec($set, fileno($handle), 1) = 1;
    my $ready = $set;
    select($for_write ? undef : $ready, $for_write ? $ready : undef, undef, $pause_seconds);
}

sub write_all
{
    my ($data) = @_;
    my $offset = 0;
    while ($offset < length $data) {
        my $written = syswrite(STDOUT, $data, length($data) - $offset, $offset);
        if (defined $written) {
            $offset += $written;
        } elsif ($! == EAGAIN || $! == EWOULDBLOCK) {
            wait_until(\*STDOUT, 1);   # the caller's output may be a non-blocking pipe
        } elsif ($! != EINTR) {
            exit 1;                    # the caller's output is gone
        }
    }
}

# copy_available: copies what the input holds now; exits at the end of the input.
sub copy_available
{
    while (1) {
        my $read = sysread(STDIN, my $data, $block_bytes);
        if (defined $read) {
            exit 0 if $read == 0;
            write_all($data);
        } elsif ($! == EAGAIN || $! == EWOULDBLOCK) {
            return;
        } elsif ($! != EINTR) {
            die "wine-run-relay.pl: cannot read the program's output: $!\n";
        }
    }
}

# Non-blocking reads (only this relay has the pipe's read end open): a read that would wait tells
# that nothing is left for now.
my $flags = fcntl(STDIN, F_GETFL, 0) or die "wine-run-relay.pl: $!\n";
fcntl(STDIN, F_SETFL, $flags | O_NONBLOCK) or die "wine-run-relay.pl: $!\n";

while (1) {
    my $parent_gone = getppid() != $parent;   # (before the read: see above)
    copy_available();
    exit 0 if $parent_gone;
    wait_until(\*STDIN, 0);
}
