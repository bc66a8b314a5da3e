import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { SupportForm } from '../../../src/features/settings/SupportForm.tsx';
import { deferred, rejectWith, settle } from '../support/recordingBridge.ts';
import { argsOf, installClient, removeClient } from './settingsClient.ts';

afterEach(() => {
  cleanup();
  removeClient();
});

const email = () => screen.getByRole('textbox', { name: 'Your email' }) as HTMLInputElement;
const message = () => screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
const sendButton = () => screen.getByRole('button', { name: /^(Send|Sending…)$/ }) as HTMLButtonElement;

function type(address: string, text: string) {
  fireEvent.change(email(), { target: { value: address } });
  fireEvent.change(message(), { target: { value: text } });
}

// Presses Send as a user does: the browser's own checks run before the form is submitted.
async function pressSend() {
  await act(async () => {
    sendButton().click();
    await settle();
  });
}

describe('SupportForm', () => {
  it('is a form of two required fields and a Send button under "Write to us"', () => {
    render(<SupportForm />);
    const form = document.querySelector('form');
    expect(form?.className).toBe('settings-group support-form');
    expect(form?.querySelector('h4')?.textContent).toBe('Write to us');
    expect(email().type).toBe('email');
    expect(email().required).toBe(true);
    expect(email().placeholder).toBe('Your email');
    expect(message().required).toBe(true);
    expect(message().rows).toBe(4);
    expect(message().placeholder).toBe('A question, a bug, an idea…');
    expect(sendButton().className).toBe('button secondary');
    expect(sendButton().type).toBe('submit');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends the texts exactly as typed, then shows the thanks note in place of the form', async () => {
    const bridge = installClient({ app_send_support: null });
    render(<SupportForm />);
    type('me@example.org', ' The spinner squeaks.\n');
    await pressSend();
    expect(argsOf(bridge, 'app_send_support')).toEqual([{ email: 'me@example.org', message: ' The spinner squeaks.\n' }]);
    expect(document.querySelector('form')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe("Thanks, it's sent. We reply by email.");
    expect(screen.getByRole('status').className).toBe('sheet-note');
    expect(screen.getByRole('heading', { level: 4 }).textContent).toBe('Write to us');
  });

  it.each([
    ['a missing address or message', 'Add your email and a message.', 'Add your email and a message.'],
    ["the form service's own message", 'Too many messages from this address.', 'Too many messages from this address.'],
    ['a service that gives no reason', "Couldn't send. Try again later.", "Couldn't send. Try again later."],
    ['no connection', "Couldn't send. Check your connection and try again.", "Couldn't send. Check your connection and try again."],
  ])('keeps what was typed on %s and shows the refusal as given', async (_, refusal, shown) => {
    const bridge = installClient({ app_send_support: rejectWith(refusal) });
    render(<SupportForm />);
    type('me@example.org', '   ');
    await pressSend();
    expect(argsOf(bridge, 'app_send_support')).toHaveLength(1);
    expect(email().value).toBe('me@example.org');
    expect(message().value).toBe('   ');
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(shown);
    expect(alert.className).toBe('sheet-note');
    // The alert sits between the message and the button.
    expect(message().compareDocumentPosition(alert) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(sendButton().textContent).toBe('Send');
    expect(sendButton().disabled).toBe(false);
  });

  it.each([
    ['an error object', () => Promise.reject(new Error('bridge gone'))],
    ['an empty text', rejectWith('')],
  ])('shows its own sentence for a refusal with %s', async (_, answer) => {
    installClient({ app_send_support: answer });
    render(<SupportForm />);
    type('me@example.org', 'Hello');
    await pressSend();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't send. Try again later.");
  });

  it('outside the application says it could not send and keeps the texts', async () => {
    render(<SupportForm />);
    type('me@example.org', 'Hello');
    await pressSend();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't send. Try again later.");
    expect(message().value).toBe('Hello');
  });

  it('while sending: "Sending…" disabled, the old error gone, the fields still editable; a retry can succeed', async () => {
    let answer = deferred<null>();
    const bridge = installClient({ app_send_support: () => answer.promise });
    render(<SupportForm />);
    type('me@example.org', 'Hello');
    await pressSend();
    answer.reject('Add your email and a message.');
    await act(settle);
    expect(screen.getByRole('alert').textContent).toBe('Add your email and a message.');

    answer = deferred<null>();
    await pressSend();
    expect(sendButton().textContent).toBe('Sending…');
    expect(sendButton().disabled).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(email().disabled).toBe(false);
    expect(message().disabled).toBe(false);
    fireEvent.change(message(), { target: { value: 'Hello again' } });
    expect(message().value).toBe('Hello again');

    answer.resolve(null);
    await act(settle);
    expect(argsOf(bridge, 'app_send_support')).toHaveLength(2);
    expect(screen.getByRole('status').textContent).toBe("Thanks, it's sent. We reply by email.");
  });

  it.each([
    ['an empty message', 'me@example.org', ''],
    ['an empty address', '', 'Hello'],
    ['an address the browser refuses', 'not an address', 'Hello'],
  ])('sends nothing with %s', async (_, address, text) => {
    const bridge = installClient({ app_send_support: null });
    render(<SupportForm />);
    type(address, text);
    await pressSend();
    expect(argsOf(bridge, 'app_send_support')).toEqual([]);
    expect(document.querySelector('form')).not.toBeNull();
    expect(sendButton().textContent).toBe('Send');
  });

  it('sends with Enter in the address field', async () => {
    const bridge = installClient({ app_send_support: null });
    render(<SupportForm />);
    type('me@example.org', 'Hello');
    await act(async () => {
      email().form?.requestSubmit();
      await settle();
    });
    expect(argsOf(bridge, 'app_send_support')).toEqual([{ email: 'me@example.org', message: 'Hello' }]);
  });

  it('follows a send no further once the form is gone', async () => {
    const answer = deferred<null>();
    installClient({ app_send_support: () => answer.promise });
    const { unmount } = render(<SupportForm />);
    type('me@example.org', 'Hello');
    await pressSend();
    unmount();
    answer.reject('late');
    await act(settle);
    expect(document.body.textContent).toBe('');
  });
});
