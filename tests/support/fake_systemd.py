#!/usr/bin/python3
"""A stand-in for systemd's manager, org.freedesktop.systemd1, on a private bus.

It knows one unit, VantrelService.service, and implements only what the console's service
control uses: Manager.GetUnit/LoadUnit/StartUnit/StopUnit, the unit's ActiveState, LoadState
and Job (org.freedesktop.systemd1.Unit) and StatusText (org.freedesktop.systemd1.Service),
and job objects with their JobType. Each scenario sets the unit's first state and how it
answers start and stop requests; see SCENARIOS.

As in systemd, a start or stop request installs a job and returns at once. The job first
waits in the queue (the unit's state unchanged, its Job property set), then runs: the unit
goes through activating or deactivating to its final state and the job disappears. So that
a polling client sees every step at least once, each step's time only starts running when a
client first reads ActiveState during it.

Every manager call is appended to the record file as "call <method> <args...>" and every
state the unit enters as "state <ActiveState> <StatusText>", one line each, flushed before
the reply goes out. "ready" is printed once the name is owned.
"""

import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.systemd1'
MANAGER_PATH = '/org/freedesktop/systemd1'
MANAGER_IFACE = 'org.freedesktop.systemd1.Manager'
UNIT_IFACE = 'org.freedesktop.systemd1.Unit'
SERVICE_IFACE = 'org.freedesktop.systemd1.Service'
JOB_IFACE = 'org.freedesktop.systemd1.Job'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
UNIT_NAME = 'VantrelService.service'

QUEUE_MS = 100       # how long a new job waits before it runs
TRANSITION_MS = 300  # how long activating and deactivating last
FOREVER = None

RUNNING = ('active', 'Running')
# What the service says beside its state while the provider's refusal holds its updates.
HELD = 'IPv4 updates held: the provider refused them (badauth) until the settings change'
STOPPED = ('inactive', '')

# name: first (ActiveState, StatusText), the job running at the start (type, then the steps
# left), and the options below.
#   stuck_stopping / stuck_starting: deactivating / activating never ends.
#   start_fails: activating ends in "failed".
#   start_refused: the unit is masked; StartUnit answers with an error.
#   query_fails: reading ActiveState, Job or StatusText answers with an error.
#   not_installed: no unit file; GetUnit fails, LoadUnit gives a "not-found" unit.
# A paused unit is active for systemd: StartUnit on it succeeds and changes nothing, as it
# does for any active unit, and StopUnit stops it (the service leaves a pause on SIGTERM).
SCENARIOS = {
    'running': dict(state=RUNNING),
    'stopped': dict(state=STOPPED),
    'stop-pending': dict(state=('deactivating', 'Stopping'),
                         job=('stop', [STOPPED + (FOREVER,)])),
    'start-pending': dict(state=('activating', ''), job=('start', [RUNNING + (FOREVER,)])),
    'paused': dict(state=('active', 'Paused')),
    'running-held': dict(state=('active', 'Running; ' + HELD)),
    'paused-held': dict(state=('active', 'Paused; ' + HELD)),
    'not-installed': dict(state=STOPPED, not_installed=True),
    'stuck-stopping': dict(state=RUNNING, stuck_stopping=True),
    'stuck-starting': dict(state=RUNNING, stuck_starting=True),
    'start-fails': dict(state=RUNNING, start_fails=True),
    'start-refused': dict(state=STOPPED, start_refused=True),
    'query-fails': dict(state=RUNNING, query_fails=True),
}


def bus_label(name):
    """systemd's escaping of a unit name into an object path element."""
    return ''.join(c if c.isascii() and c.isalnum() else '_%02x' % ord(c) for c in name)


def error(name, message):
    return dbus.exceptions.DBusException(message, name=name)


class Recorder:
    def __init__(self, path):
        self.file = open(path, 'a', encoding='utf-8')

    def write(self, *words):
        self.file.write(' '.join(str(w) for w in words if str(w)) + '\n')
        self.file.flush()


class PropertyObject(dbus.service.Object):
    """An object whose properties come from props(interface): {name: value}."""

    def props(self, interface):
        return {}

    def on_read(self, interface, name):
        """Called before a property is read; may refuse the read."""

    @dbus.service.method(PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        interface, name = str(interface), str(name)
        values = self.props(interface)
        if name not in values:
            raise error('org.freedesktop.DBus.Error.UnknownProperty',
                        f'Unknown property {interface}.{name}')
        self.on_read(interface, name)
        return values[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        values = self.props(str(interface))
        for name in values:
            self.on_read(str(interface), name)
        return dbus.Dictionary(values, signature='sv')


class Job(PropertyObject):
    def __init__(self, connection, job_id, job_type, unit):
        self.id = job_id
        self.type = job_type
        self.unit = unit
        self.state = 'waiting'
        self.path = f'{MANAGER_PATH}/job/{job_id}'
        super().__init__(connection, self.path)

    def props(self, interface):
        if interface != JOB_IFACE:
            return {}
        return {
            'Id': dbus.UInt32(self.id),
            'Unit': dbus.Struct((self.unit.name, dbus.ObjectPath(self.unit.path)),
                                signature='so'),
            'JobType': dbus.String(self.type),
            'State': dbus.String(self.state),
        }


class Unit(PropertyObject):
    def __init__(self, manager, name, options):
        self.manager = manager
        self.name = name
        self.path = f'{MANAGER_PATH}/unit/{bus_label(name)}'
        self.options = options
        if options.get('not_installed'):
            self.load_state = 'not-found'
        elif options.get('start_refused'):
            self.load_state = 'masked'
        else:
            self.load_state = 'loaded'
        self.active_state, self.status_text = options['state']
        # The current step lasts `hold` ms (FOREVER: until replaced), then `steps` follow:
        # (ActiveState, StatusText, hold) each; the job ends with the last one.
        self.hold = FOREVER
        self.steps = []
        self.timer = None
        self.job = None
        self.job_result = 'done'
        if 'job' in options:
            job_type, steps = options['job']
            self.job = manager.new_job(job_type, self)
            self.job.state = 'running'
            self.hold = TRANSITION_MS
            self.steps = list(steps)
        super().__init__(manager.bus, self.path)

    def props(self, interface):
        if interface == UNIT_IFACE:
            job = (self.job.id, self.job.path) if self.job else (0, '/')
            return {
                'Id': dbus.String(self.name),
                'LoadState': dbus.String(self.load_state),
                'ActiveState': dbus.String(self.active_state),
                'Job': dbus.Struct((dbus.UInt32(job[0]), dbus.ObjectPath(job[1])),
                                   signature='uo'),
            }
        if interface == SERVICE_IFACE:
            return {'StatusText': dbus.String(self.status_text)}
        return {}

    def on_read(self, interface, name):
        if self.options.get('query_fails') and name in ('ActiveState', 'Job', 'StatusText'):
            raise error('org.freedesktop.DBus.Error.AccessDenied', 'Access denied')
        if name == 'ActiveState':
            self.observed()

    def observed(self):
        if self.timer is None and self.hold is not FOREVER and self.steps:
            self.timer = GLib.timeout_add(self.hold, self.next_step)

    def next_step(self):
        self.timer = None
        self.active_state, self.status_text, self.hold = self.steps.pop(0)
        if self.job:
            self.job.state = 'running'
        self.manager.recorder.write('state', self.active_state, self.status_text)
        if not self.steps:
            self.end_job(self.job_result)
        return False

    def end_job(self, result):
        if self.job:
            self.manager.remove_job(self.job, result)
            self.job = None

    def queue(self, job_type, steps, result='done'):
        """Replaces the current job by a new one that waits, then follows `steps`."""
        if self.timer is not None:
            GLib.source_remove(self.timer)
            self.timer = None
        self.end_job('canceled')
        self.job = self.manager.new_job(job_type, self)
        self.job_result = result
        self.hold = QUEUE_MS
        self.steps = steps
        return self.job.path

    def stop(self):
        if self.active_state in ('inactive', 'failed'):
            return self.manager.instant_job('stop', self)
        if self.job and self.job.type == 'stop':
            return self.job.path
        if self.active_state == 'deactivating':
            # A start queued behind a stop in progress: the stop goes on, the start is dropped.
            self.end_job('canceled')
            self.job = self.manager.new_job('stop', self)
            self.job.state = 'running'
            self.job_result = 'done'
            self.steps = [STOPPED + (FOREVER,)]
            return self.job.path
        stopping = FOREVER if self.options.get('stuck_stopping') else TRANSITION_MS
        return self.queue('stop', [('deactivating', 'Stopping', stopping), STOPPED + (FOREVER,)])

    def start(self):
        if self.options.get('start_refused'):
            raise error('org.freedesktop.systemd1.UnitMasked', f'Unit {self.name} is masked.')
        if self.active_state in ('active', 'reloading'):
            return self.manager.instant_job('start', self)
        if self.job and self.job.type == 'start':
            return self.job.path
        starting = FOREVER if self.options.get('stuck_starting') else TRANSITION_MS
        final = (('failed', '') if self.options.get('start_fails') else RUNNING) + (FOREVER,)
        steps = [('activating', '', starting), final]
        result = 'failed' if self.options.get('start_fails') else 'done'
        if self.active_state == 'deactivating':
            # systemd lets a stop in progress finish before the start runs.
            self.end_job('canceled')
            self.job = self.manager.new_job('start', self)
            self.job_result = result
            self.steps = [STOPPED + (0,)] + steps
            return self.job.path
        return self.queue('start', steps, result)


class Manager(PropertyObject):
    def __init__(self, connection, recorder, scenario):
        self.bus = connection
        self.recorder = recorder
        self.next_job_id = 1
        super().__init__(connection, MANAGER_PATH)
        self.units = {UNIT_NAME: Unit(self, UNIT_NAME, SCENARIOS[scenario])}

    def props(self, interface):
        return {'Version': dbus.String('fake')} if interface == MANAGER_IFACE else {}

    def new_job(self, job_type, unit):
        job = Job(self.bus, self.next_job_id, job_type, unit)
        self.next_job_id += 1
        self.JobNew(job.id, job.path, unit.name)
        return job

    def remove_job(self, job, result):
        job.remove_from_connection()
        self.JobRemoved(job.id, job.path, job.unit.name, result)

    def instant_job(self, job_type, unit):
        """A job with nothing to do: systemd installs it and finishes it at once."""
        job = self.new_job(job_type, unit)
        job.state = 'running'

        def finish():
            self.remove_job(job, 'done')
            return False

        GLib.idle_add(finish)
        return job.path

    def unit(self, name, load):
        name = str(name)
        unit = self.units.get(name)
        if unit is None and load:
            unit = self.units[name] = Unit(self, name, dict(state=STOPPED, not_installed=True))
        if unit is None or (not load and unit.load_state == 'not-found'):
            raise error('org.freedesktop.systemd1.NoSuchUnit', f'Unit {name} not loaded.')
        return unit

    @dbus.service.method(MANAGER_IFACE, in_signature='s', out_signature='o')
    def GetUnit(self, name):
        self.recorder.write('call GetUnit', name)
        return dbus.ObjectPath(self.unit(name, load=False).path)

    @dbus.service.method(MANAGER_IFACE, in_signature='s', out_signature='o')
    def LoadUnit(self, name):
        self.recorder.write('call LoadUnit', name)
        return dbus.ObjectPath(self.unit(name, load=True).path)

    @dbus.service.method(MANAGER_IFACE, in_signature='ss', out_signature='o')
    def StartUnit(self, name, mode):
        self.recorder.write('call StartUnit', name, mode)
        unit = self.unit(name, load=True)
        if unit.load_state == 'not-found':
            raise error('org.freedesktop.systemd1.NoSuchUnit', f'Unit {name} not found.')
        return dbus.ObjectPath(unit.start())

    @dbus.service.method(MANAGER_IFACE, in_signature='ss', out_signature='o')
    def StopUnit(self, name, mode):
        self.recorder.write('call StopUnit', name, mode)
        return dbus.ObjectPath(self.unit(name, load=False).stop())

    @dbus.service.method(MANAGER_IFACE, in_signature='', out_signature='')
    def Reload(self):
        self.recorder.write('call Reload')

    @dbus.service.method(MANAGER_IFACE, in_signature='asbb', out_signature='ba(sss)')
    def EnableUnitFiles(self, files, runtime, force):
        self.recorder.write('call EnableUnitFiles', *files, bool(runtime), bool(force))
        return True, []

    @dbus.service.method(MANAGER_IFACE, in_signature='asb', out_signature='a(sss)')
    def DisableUnitFiles(self, files, runtime):
        self.recorder.write('call DisableUnitFiles', *files, bool(runtime))
        return []

    @dbus.service.signal(MANAGER_IFACE, signature='uos')
    def JobNew(self, job_id, job_path, unit_name):
        pass

    @dbus.service.signal(MANAGER_IFACE, signature='uoss')
    def JobRemoved(self, job_id, job_path, unit_name, result):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--address', required=True, help='the bus to serve on')
    parser.add_argument('--scenario', required=True, choices=sorted(SCENARIOS))
    parser.add_argument('--record', required=True, help='file that receives the calls')
    parser.add_argument('--max-seconds', type=int, default=300,
                        help='end after this long, whatever happens')
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    connection = dbus.bus.BusConnection(args.address)
    connection.call_on_disconnection(lambda _: loop.quit())
    Manager(connection, Recorder(args.record), args.scenario)
    reply = connection.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f'fake_systemd: cannot own {BUS_NAME}')
    print('ready', flush=True)
    GLib.timeout_add_seconds(args.max_seconds, loop.quit)
    loop.run()


if __name__ == '__main__':
    main()
