import { startCall } from './settingsCalls.ts';
import { SupportForm } from './SupportForm.tsx';

export interface HelpSectionProps {
  supportEmail: string;
  onCopyDetails: () => void;
}

export function HelpSection({ supportEmail, onCopyDetails }: HelpSectionProps) {
  return (
    <>
      <SupportForm />
      <div className="settings-group">
        <h4>Something not working?</h4>
        <p className="sheet-note">Copy the details and paste them in an email to {supportEmail}.</p>
        <div className="sheet-actions">
          <button type="button" className="button secondary" onClick={onCopyDetails}>
            Copy details
          </button>
          <button type="button" className="button quiet" onClick={() => startCall((client) => client.openLogs())}>
            Open logs
          </button>
        </div>
      </div>
    </>
  );
}
