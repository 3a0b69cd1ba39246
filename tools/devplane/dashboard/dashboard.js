// The devplane dashboard: polls the operator API, shows agents, commands with
// their results, events, the simulated WeChat's transcript and the picture
// of its desktop, and queues commands. Everything from the agents is shown
// as text, never as markup; the picture only ever as an image.
'use strict';

const POLL_MS = 1000;
// The simulated WeChat's panel keeps the latest entries only.
const TRANSCRIPT_MAX_ENTRIES = 500;
// A heartbeat older than this (the agent sends one every 30 s) looks stale.
const STALE_SECONDS = 75;

// The payload members of each command type, in the order of the form.
const COMMANDS = {
  send_text: [
    { name: 'target', label: 'Target', kind: 'text', required: true },
    { name: 'message', label: 'Message', kind: 'textarea', required: true },
    { name: 'target_type', label: 'Target type', kind: 'select', options: ['contact', 'group', 'session'] },
    { name: 'targets', label: 'Targets (optional, comma separated: every destination)', kind: 'list' },
    { name: 'session_automation_id', label: 'Session automation id (session sends)', kind: 'text' },
    { name: 'session_occurrence', label: 'Session occurrence (session sends)', kind: 'integer' },
  ],
  confirm_add_contact_and_welcome: [
    { name: 'target', label: 'Target (name of the greeting row)', kind: 'text', required: true },
    { name: 'message', label: 'Welcome message', kind: 'textarea', required: true },
    { name: 'session_automation_id', label: 'Session automation id', kind: 'text' },
    { name: 'session_occurrence', label: 'Session occurrence', kind: 'integer' },
    { name: 'auto_add_group', label: 'Invite into a group afterwards', kind: 'boolean' },
    { name: 'group_name', label: 'Group name', kind: 'text' },
  ],
  approve_first_friend_and_welcome: [
    { name: 'request_fingerprint', label: 'Request fingerprint', kind: 'text', required: true },
    { name: 'message', label: 'Welcome message', kind: 'textarea', required: true },
    { name: 'auto_add_group', label: 'Invite into a group afterwards', kind: 'boolean' },
    { name: 'group_name', label: 'Group name', kind: 'text' },
  ],
  start_add_contact_flow: [
    { name: 'target', label: 'Target (name of the greeting row)', kind: 'text', required: true },
  ],
  open_add_contact_request: [],
  inspect_add_contact: [],
  health_check: [],
};

const state = {
  token: '',
  agents: [],
  transcriptNext: 0,
  pictureTag: '',  // the ETag of the picture shown
  refreshing: false,
  rendered: {},  // last JSON rendered per table, to skip unchanged redraws
};

const $ = (selector) => document.querySelector(selector);

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') node.textContent = value;
    else if (key === 'className') node.className = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// The token comes in the address's fragment (never sent to a server); it is
// kept for this tab and taken out of the address bar.
function readToken() {
  const fromHash = new URLSearchParams(location.hash.slice(1)).get('token');
  if (fromHash) {
    sessionStorage.setItem('devplane-token', fromHash);
    history.replaceState(null, '', location.pathname);
  }
  return sessionStorage.getItem('devplane-token') || '';
}

async function api(method, path, body) {
  const options = { method, headers: { Authorization: `Bearer ${state.token}` } };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const reply = await response.json().catch(() => null);
  if (!response.ok) throw new Error((reply && reply.detail) || `HTTP ${response.status}`);
  if (reply === null || typeof reply !== 'object') throw new Error(`the answer to ${path} is not a JSON object`);
  return reply;
}

// A reply member that must be a list.
function listOf(reply, member) {
  if (!Array.isArray(reply[member])) throw new Error(`the answer holds no ${member} list`);
  return reply[member];
}

function setConnection(text, kind) {
  const badge = $('#connection');
  badge.textContent = text;
  badge.className = `badge ${kind}`;
}

function showMessage(selector, text, isError) {
  const node = $(selector);
  node.textContent = text;
  node.className = isError ? 'message error' : 'message';
}

function compact(value) {
  return value === null || value === undefined ? '' : JSON.stringify(value, null, 1).replace(/\n\s*/g, ' ');
}

function ago(iso, serverTime) {
  if (!iso) return null;
  return Math.max(0, Math.round((Date.parse(serverTime) - Date.parse(iso)) / 1000));
}

function localTime(iso) {
  return iso ? new Date(iso).toLocaleTimeString() : '';
}

// Draws a table only when its data changed since it was last drawn whole;
// a drawing that failed is tried again at the next refresh.
function renderIfChanged(name, data, render) {
  const text = JSON.stringify(data);
  if (state.rendered[name] === text) return;
  state.rendered[name] = null;
  render(data);
  state.rendered[name] = text;
}

// --- agents ---

function renderAgents(reply) {
  state.agents = reply.agents;
  const body = $('#agents tbody');
  body.replaceChildren(...reply.agents.map((agent) => {
    const age = ago(agent.last_heartbeat_at, reply.server_time);
    let status = agent.worker_status || 'no heartbeat';
    if (age !== null && age > STALE_SECONDS) status = `${status}, stale`;
    const statusKind = age === null ? 'offline' : age > STALE_SECONDS ? 'stale' : agent.worker_status;
    const settings = agent.settings;
    return el('tr', { dataset: { agentId: agent.agent_id } }, [
      el('td', { text: agent.name }),
      el('td', { text: agent.agent_id }),
      el('td', { text: agent.version }),
      el('td', {}, [
        el('span', { className: `badge ${statusKind}`, text: status }),
        ...(agent.error_code ? [' ', el('span', { text: agent.error_code })] : []),
      ]),
      el('td', { className: 'heartbeat', text: age === null ? 'never' : `${localTime(agent.last_heartbeat_at)} (${age} s ago)` }),
      el('td', { text: settings.auto_reply_enabled ? `on: ${settings.auto_reply_contacts.join(', ')}` : 'off' }),
      el('td', { text: settings.welcome_automation ? 'on' : 'off' }),
    ]);
  }));
  $('#no-agents').hidden = reply.agents.length > 0;

  const select = $('#command-agent');
  const chosen = select.value;
  const ids = reply.agents.map((agent) => agent.agent_id);
  renderIfChanged('agent-options', ids, () => {
    select.replaceChildren(...reply.agents.map((agent) => el('option', { value: agent.agent_id, text: `${agent.name} (${agent.agent_id})` })));
    if (ids.includes(chosen)) select.value = chosen;
    else if (ids.length) select.value = ids[ids.length - 1];
    loadSettingsForm();
  });
}

function selectedAgent() {
  return state.agents.find((agent) => agent.agent_id === $('#command-agent').value);
}

function loadSettingsForm() {
  const agent = selectedAgent();
  if (!agent) return;
  $('#setting-auto-reply').checked = agent.settings.auto_reply_enabled;
  $('#setting-contacts').value = agent.settings.auto_reply_contacts.join(', ');
  $('#setting-welcome').checked = agent.settings.welcome_automation;
}

// --- command form ---

function fieldInput(field) {
  const id = `field-${field.name}`;
  let input;
  if (field.kind === 'textarea') input = el('textarea', { id });
  else if (field.kind === 'select') input = el('select', { id }, field.options.map((o) => el('option', { value: o, text: o })));
  else if (field.kind === 'boolean') input = el('input', { id, type: 'checkbox' });
  else if (field.kind === 'integer') input = el('input', { id, type: 'number', min: '0', step: '1' });
  else input = el('input', { id, type: 'text' });
  input.dataset.member = field.name;
  if (field.required) input.required = true;
  input.addEventListener('input', updatePreview);
  input.addEventListener('change', updatePreview);
  if (field.kind === 'boolean') return el('label', { className: 'check' }, [input, ` ${field.label}`]);
  return el('label', {}, [field.label, input]);
}

function showFields() {
  const fields = COMMANDS[$('#command-type').value];
  $('#payload-fields').replaceChildren(...fields.map(fieldInput));
  updatePreview();
}

// The payload from the form; optional members left empty are left out.
function payloadFromForm() {
  const payload = {};
  for (const field of COMMANDS[$('#command-type').value]) {
    const input = $(`#field-${field.name}`);
    if (field.kind === 'boolean') {
      if (input.checked) payload[field.name] = true;
    } else if (field.kind === 'integer') {
      if (input.value !== '') payload[field.name] = Number(input.value);
    } else if (field.kind === 'list') {
      const items = input.value.split(',').map((item) => item.trim()).filter((item) => item);
      if (items.length) payload[field.name] = items;
    } else if (input.value !== '' || field.required) {
      payload[field.name] = input.value;
    }
  }
  return payload;
}

function updatePreview() {
  $('#payload-preview').textContent = JSON.stringify(payloadFromForm(), null, 2);
}

// Fills the form for a command that answers an event.
function prefill(type, values) {
  $('#command-type').value = type;
  showFields();
  for (const [name, value] of Object.entries(values)) {
    const input = $(`#field-${name}`);
    if (!input) continue;
    if (input.type === 'checkbox') input.checked = Boolean(value);
    else input.value = value;
  }
  updatePreview();
  $('#command-form').scrollIntoView({ behavior: 'smooth' });
}

async function queueCommand(event) {
  event.preventDefault();
  const agentId = $('#command-agent').value;
  if (!agentId) {
    showMessage('#queue-message', 'No agent to send to yet.', true);
    return;
  }
  try {
    const reply = await api('POST', `/api/operator/agents/${encodeURIComponent(agentId)}/commands`, {
      command_type: $('#command-type').value,
      payload: payloadFromForm(),
      expires_in_seconds: Number($('#command-expiry').value) || 600,
    });
    showMessage('#queue-message', `Queued ${reply.command.command_id}.`, false);
    refresh();
  } catch (error) {
    showMessage('#queue-message', `Not queued: ${error.message}`, true);
  }
}

async function saveSettings(event) {
  event.preventDefault();
  const agent = selectedAgent();
  if (!agent) return;
  try {
    await api('PUT', `/api/operator/agents/${encodeURIComponent(agent.agent_id)}/settings`, {
      auto_reply_enabled: $('#setting-auto-reply').checked,
      auto_reply_contacts: $('#setting-contacts').value.split(',').map((name) => name.trim()).filter((name) => name),
      welcome_automation: $('#setting-welcome').checked,
    });
    showMessage('#settings-message', 'Saved.', false);
    state.rendered['agent-options'] = null;
    refresh();
  } catch (error) {
    showMessage('#settings-message', `Not saved: ${error.message}`, true);
  }
}

// --- commands, events, transcript ---

function renderCommands(commands) {
  $('#commands tbody').replaceChildren(...commands.map((command) => el('tr', { dataset: { commandId: command.command_id } }, [
    el('td', { text: localTime(command.created_at) }),
    el('td', { text: command.command_id }),
    el('td', { text: command.command_type }),
    el('td', { className: 'json', text: compact(command.payload) }),
    el('td', {}, [el('span', { className: `badge status ${command.status}`, text: command.status })]),
    el('td', { className: 'json result', text: compact(command.result) }),
  ])));
}

function eventDetails(event) {
  const body = event.body;
  if (event.kind === 'incoming_message') return `${body.target}: ${body.preview}`;
  if (event.kind === 'new_friend') return `greeting from ${body.name || '(empty nickname)'} (${body.session_automation_id} #${body.session_occurrence})`;
  if (event.kind === 'first_friend_request') return `pending request ${body.request_fingerprint.slice(0, 12)}…`;
  return compact(body);
}

function eventAction(event) {
  const body = event.body;
  const welcome = '你好，欢迎！';
  if (event.kind === 'incoming_message') {
    return ['Reply', () => prefill('send_text', {
      target: body.target, target_type: 'session', message: '',
      session_automation_id: body.session_automation_id, session_occurrence: body.session_occurrence,
    })];
  }
  if (event.kind === 'new_friend') {
    return ['Welcome', () => prefill('confirm_add_contact_and_welcome', {
      target: body.name, message: welcome,
      session_automation_id: body.session_automation_id, session_occurrence: body.session_occurrence,
    })];
  }
  if (event.kind === 'first_friend_request') {
    return ['Approve', () => prefill('approve_first_friend_and_welcome', { request_fingerprint: body.request_fingerprint, message: welcome })];
  }
  return null;
}

function renderEvents(events) {
  $('#events tbody').replaceChildren(...events.map((event) => {
    const action = eventAction(event);
    const button = action ? el('button', { className: 'small', type: 'button', text: action[0] }) : '';
    if (action) button.addEventListener('click', action[1]);
    return el('tr', { dataset: { kind: event.kind } }, [
      el('td', { text: localTime(event.received_at) }),
      el('td', { text: event.kind.replaceAll('_', ' ') }),
      el('td', { text: eventDetails(event) }),
      el('td', { className: 'json', text: event.event_key }),
      el('td', {}, [el('span', { className: `badge answer-${event.answer}`, text: event.answer === 409 ? '409 refused' : String(event.answer) })]),
      el('td', { text: String(event.times_seen) }),
      el('td', {}, [button]),
    ]);
  }));
}

function transcriptLine(entry) {
  try {
    return transcriptEntry(entry);
  } catch (error) {
    return el('li', { className: 'unreadable', text: `(an entry that cannot be shown: ${error.message})` });
  }
}

function transcriptEntry(entry) {
  const { t, event, ...rest } = entry;
  let text;
  if (event === 'sent') text = `→ ${rest.chat}${rest.occurrence ? ` #${rest.occurrence}` : ''}: ${rest.text}`;
  else text = Object.entries(rest).map(([key, value]) => `${key}=${typeof value === 'string' ? value : JSON.stringify(value)}`).join('  ');
  return el('li', { dataset: { event } }, [
    el('span', { className: 't', text: `${Number(t).toFixed(1)} s ` }),
    el('span', { className: 'kind', text: event }),
    ` ${text}`,
  ]);
}

// Adds entries to the panel, dropping the oldest past TRANSCRIPT_MAX_ENTRIES.
function appendTranscript(entries) {
  const list = $('#transcript');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  list.append(...entries.slice(-TRANSCRIPT_MAX_ENTRIES).map(transcriptLine));
  while (list.childElementCount > TRANSCRIPT_MAX_ENTRIES) list.firstElementChild.remove();
  if (atBottom) list.scrollTop = list.scrollHeight;
}

async function refreshTranscript() {
  const reply = await api('GET', `/api/operator/transcript?from=${state.transcriptNext}`);
  const entries = listOf(reply, 'entries');
  if (!Number.isInteger(reply.next)) throw new Error('the transcript answer holds no position');
  $('#transcript-state').hidden = reply.available;
  if (reply.next < state.transcriptNext) $('#transcript').replaceChildren();  // the file started anew
  if (entries.length) appendTranscript(entries);
  state.transcriptNext = reply.next;
}

// --- the desktop's picture ---

function showPictureState(text) {
  const hint = $('#picture-state');
  hint.textContent = text;
  hint.hidden = !text;
}

// The picture is fetched with the operator token (an <img> cannot send
// one) only when its tag changed, decoded off screen and then put in the
// place of the one shown, so the panel never blanks between pictures.
async function refreshPicture() {
  const headers = { Authorization: `Bearer ${state.token}` };
  if (state.pictureTag) headers['If-None-Match'] = state.pictureTag;
  const response = await fetch('/api/operator/picture', { headers, cache: 'no-store' });
  if (response.status === 304) return;
  if (!response.ok) {
    const reply = await response.json().catch(() => null);
    showPictureState(`No picture of the desktop: ${(reply && reply.detail) || `HTTP ${response.status}`}`);
    return;
  }
  const tag = response.headers.get('ETag') || '';
  const url = URL.createObjectURL(new Blob([await response.arrayBuffer()], { type: 'image/svg+xml' }));
  const shown = $('#picture');
  const next = shown.cloneNode(false);
  next.src = url;
  try {
    await next.decode();
  } catch (error) {
    URL.revokeObjectURL(url);
    throw new Error('the picture of the desktop cannot be drawn');
  }
  next.hidden = false;
  next.dataset.tag = tag;
  next.addEventListener('click', togglePictureSize);
  const old = shown.src;
  shown.replaceWith(next);
  if (old.startsWith('blob:')) URL.revokeObjectURL(old);
  state.pictureTag = tag;
  showPictureState('');
}

function togglePictureSize() {
  $('#picture-panel').classList.toggle('full-size');
}

async function refresh() {
  // One refresh at a time, so the transcript is never read twice from the same place.
  if (state.refreshing) return;
  state.refreshing = true;
  try {
    await refreshOnce();
  } finally {
    state.refreshing = false;
  }
}

async function refreshOnce() {
  if (!state.token) {
    setConnection('no operator token: open the address kesu-devplane printed', 'offline');
    return;
  }
  let replies;
  try {
    replies = await Promise.all([
      api('GET', '/api/operator/agents'),
      api('GET', '/api/operator/commands'),
      api('GET', '/api/operator/events'),
    ]);
  } catch (error) {
    setConnection(`disconnected: ${error.message}`, 'offline');
    return;
  }
  // "live" only once everything shown is what the server has now.
  try {
    const [agents, commands, events] = replies;
    listOf(agents, 'agents');
    renderAgents(agents);
    renderIfChanged('commands', listOf(commands, 'commands'), renderCommands);
    renderIfChanged('events', listOf(events, 'events'), renderEvents);
    await refreshTranscript();
    setConnection('live', 'live');
  } catch (error) {
    setConnection(`not up to date: ${error.message}`, 'offline');
  }
  // The rest of the page is up to date without it: a picture that fails
  // says so in its own panel.
  try {
    await refreshPicture();
  } catch (error) {
    showPictureState(`The picture of the desktop is not up to date: ${error.message}`);
  }
}

function start() {
  state.token = readToken();
  const types = $('#command-type');
  types.replaceChildren(...Object.keys(COMMANDS).map((type) => el('option', { value: type, text: type })));
  types.addEventListener('change', showFields);
  $('#command-agent').addEventListener('change', loadSettingsForm);
  $('#command-form').addEventListener('submit', queueCommand);
  $('#settings-form').addEventListener('submit', saveSettings);
  showFields();
  refresh();
  setInterval(refresh, POLL_MS);
}

start();
