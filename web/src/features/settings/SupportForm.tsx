import { useEffect, useRef, useState, type FormEvent } from 'react';
import { sendSupportMessage } from './settingsCalls.ts';

type SendState =
  | { readonly kind: 'idle' }
  | { readonly kind: 'sending' }
  | { readonly kind: 'sent' }
  | { readonly kind: 'failed'; readonly error: string };

/**
 * The message form of the Help section. What was typed stays through a refusal, which shows the
 * native side's text under the message; a sent message leaves a thank-you note in its place.
 */
export function SupportForm() {
  const [email, setEmail] = useState('');
  const [message, setMessage] = useState('');
  const [send, setSend] = useState<SendState>({ kind: 'idle' });
  // A message still sending when the form goes away is not followed: its outcome shows nowhere.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Called only once the browser's own checks (required fields, address syntax) have passed.
  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (send.kind === 'sending') return;
    setSend({ kind: 'sending' });
    const outcome = await sendSupportMessage(email, message);
    if (!mounted.current) return;
    setSend(outcome.sent ? { kind: 'sent' } : { kind: 'failed', error: outcome.error });
  };

  if (send.kind === 'sent') {
    return (
      <div className="settings-group">
        <h4>Write to us</h4>
        <p className="sheet-note" role="status">
          Thanks, it's sent. We reply by email.
        </p>
      </div>
    );
  }

  const sending = send.kind === 'sending';
  return (
    <form className="settings-group support-form" onSubmit={(event) => void submit(event)}>
      <h4>Write to us</h4>
      <input
        type="email"
        required
        aria-label="Your email"
        placeholder="Your email"
        value={email}
        onChange={(event) => setEmail(event.target.value)}
      />
      <textarea
        required
        rows={4}
        aria-label="Message"
        placeholder="A question, a bug, an idea…"
        value={message}
        onChange={(event) => setMessage(event.target.value)}
      />
      {send.kind === 'failed' && (
        <p className="sheet-note" role="alert">
          {send.error}
        </p>
      )}
      <div className="sheet-actions">
        <button type="submit" className="button secondary" disabled={sending}>
          {sending ? 'Sending…' : 'Send'}
        </button>
      </div>
    </form>
  );
}
